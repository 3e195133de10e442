#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class CameraDevice;

// Where the scanner's pictures come from: a camera, a media file, or a test's feeder. A source
// reports each picture through `frameArrived`; the scanner decides which ones it decodes.
class FrameSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether there is anything to take pictures from (false: no camera on this system).
    virtual bool isAvailable() const = 0;
    // Starts delivering pictures; false when it cannot.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    virtual bool torchSupported() const { return false; }
    // Switches the torch on or off where the source has one.
    virtual void setTorch(bool) {}
    // Whether another camera faces the other way.
    virtual bool canSwitch() const { return false; }
    // Takes the camera facing the other way; false when there is none.
    virtual bool switchFacing() { return false; }
    virtual bool isFrontFacing() const { return false; }

Q_SIGNALS:
    void frameArrived(const QImage& frame);
    void activeChanged();
};

// A source over a device of the camera library (Qt Multimedia, loaded on first use): it forwards the
// device's pictures and state changes. Without the library, or without a camera, it has no device
// and is not available.
class DeviceFrameSource : public FrameSource {
    Q_OBJECT
public:
    ~DeviceFrameSource() override;

    bool isAvailable() const override;
    bool start() override;
    void stop() override;
    bool isActive() const override;
    bool torchSupported() const override;
    void setTorch(bool on) override;
    bool canSwitch() const override;
    bool switchFacing() override;
    bool isFrontFacing() const override;

protected:
    // Takes `device` (null: none).
    DeviceFrameSource(CameraDevice* device, QObject* parent);

private:
    std::unique_ptr<CameraDevice> m_device;
};

// The system's cameras through Qt Multimedia (ffmpeg back end): the rear camera when there is one,
// else the first.
class CameraFrameSource : public DeviceFrameSource {
    Q_OBJECT
public:
    explicit CameraFrameSource(QObject* parent = nullptr);
};

// A video or picture file played in a loop, standing in for a camera (developer runs and tests).
class MediaFileFrameSource : public DeviceFrameSource {
    Q_OBJECT
public:
    explicit MediaFileFrameSource(const QUrl& file, QObject* parent = nullptr);
};

// Pictures handed in by a test (or any caller) through `feed`; `available` tells whether the
// source stands for a system with a camera. It records what the scanner asked of it.
class FeederFrameSource : public FrameSource {
    Q_OBJECT
public:
    explicit FeederFrameSource(bool available = true, QObject* parent = nullptr);

    // Delivers `frame` now while started; ignored while stopped (a stopped camera sends nothing).
    void feed(const QImage& frame);

    bool isAvailable() const override { return m_available; }
    bool start() override;
    void stop() override;
    bool isActive() const override { return m_active; }
    bool torchSupported() const override { return m_available; }
    void setTorch(bool on) override { m_torch = on; }
    bool canSwitch() const override { return m_available; }
    bool switchFacing() override;
    bool isFrontFacing() const override { return m_front; }

    bool torch() const { return m_torch; }
    int starts() const { return m_starts; }
    // When set, `start` fails (a camera that cannot be opened).
    bool failStart = false;

private:
    bool m_available;
    bool m_active = false;
    bool m_torch = false;
    bool m_front = false;
    int m_starts = 0;
};

// Makes the source of each scanner. The application uses cameras; tests install their own.
namespace FrameSources {
using Factory = std::function<FrameSource*()>;
void setFactory(Factory factory);
// A new source from the installed factory, or a camera source when none is installed.
FrameSource* make();
// Selects Qt Multimedia's ffmpeg back end unless the environment names one (the GStreamer back
// end of this platform has no plugins); runs before the first use of Qt Multimedia.
void selectBackend();
} // namespace FrameSources
