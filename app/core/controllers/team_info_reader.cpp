/*
 * Reads the network map into records and decrypts them. `openSync` splits the device list into
 * chunks of 256 for `runInChunks` and stores each device's exception in that device's slot. After
 * every chunk has finished, it rethrows the error with the lowest index. Service devices are then
 * decrypted one by one on the calling thread. `open` runs `openSync` as a background job, carries
 * either the map or the exception back in an `Outcome`, and rethrows it where the coroutine
 * resumes.
 */
#include "app/core/controllers/team_info_reader.h"

#include "app/base/utils/background.h"
#include "app/base/utils/parallel_chunks.h"
#include "app/core/keys/master_key.h"

#include <exception>
#include <optional>
#include <vector>

namespace TeamInfoReader {

TeamInfo openSync(const QJsonObject& data, const QString& masterKey) {
    TeamInfo info = TeamInfo::fromJson(data);
    const qsizetype count = info.devices.size();
    TeamDevice* devices = info.devices.data(); // detached: the list is this function's own
    // There is one slot per device, and index i is written only by the chunk whose range covers
    // it.
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(count));
    runInChunks(count, 256, [devices, &errors, &masterKey](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            try {
                Identity::decryptTeamDevice(devices[i], masterKey);
            } catch (...) {
                errors[std::size_t(i)] = std::current_exception();
            }
        }
    });
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
    // Service decryption throws directly, and it runs only once no device has failed.
    if (info.services) {
        for (TeamService& s : *info.services)
            Identity::decryptServiceDevice(s.device, masterKey);
    }
    return info;
}

QCoro::Task<TeamInfo> open(QJsonObject data, QString masterKey) {
    struct Outcome {
        std::optional<TeamInfo> info;
        std::exception_ptr error;
    };
    // The map's JSON moves into the job, so it is also freed off the user-interface thread.
    auto work = [data = std::move(data), masterKey]() {
        Outcome o;
        try {
            o.info = openSync(data, masterKey);
        } catch (...) {
            // The exception is captured instead of escaping the background job, so `open` can
            // rethrow it on its own thread.
            o.error = std::current_exception();
        }
        return o;
    };
    Outcome outcome = co_await runInBackground(std::move(work));
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    TeamInfo info = std::move(*outcome.info);
    co_return info;
}

} // namespace TeamInfoReader
