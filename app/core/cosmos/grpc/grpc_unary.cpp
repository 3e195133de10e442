// One unary gRPC call on a kept channel, behind a C interface that the broadcaster resolves with
// QLibrary (app/core/cosmos/tx_broadcaster.cpp declares the same three functions).
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>

#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

struct UnaryChannel {
    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<grpc::GenericStub> stub;
};

} // namespace

// Answers what the broadcaster expects of this library; a different number is a library of another
// build.
extern "C" __attribute__((visibility("default"))) int plovera_grpc_interface() {
    return 1;
}

// A channel to `target` ("host:port"), TLS when `tls` is non-zero; null when none can be made.
extern "C" __attribute__((visibility("default"))) void* plovera_grpc_open(const char* target, int tls) {
    auto* c = new UnaryChannel;
    const auto credentials =
        tls ? grpc::SslCredentials(grpc::SslCredentialsOptions()) : grpc::InsecureChannelCredentials();
    c->channel = grpc::CreateChannel(target, credentials);
    c->stub = std::make_unique<grpc::GenericStub>(c->channel);
    return c;
}

extern "C" __attribute__((visibility("default"))) void plovera_grpc_close(void* channel) {
    delete static_cast<UnaryChannel*>(channel);
}

// Calls `method` ("/package.Service/Method") with the encoded request and waits at most
// `deadlineMs`. `answer` gets the call's status code, its message and the encoded answer (empty
// unless the code is 0), while the call's buffers are alive.
extern "C" __attribute__((visibility("default"))) void plovera_grpc_call(
    void* channel, const char* method, const char* request, std::size_t requestSize, int deadlineMs,
    void* context,
    void (*answer)(void* context, int code, const char* message, const char* bytes, std::size_t size)) {
    auto* c = static_cast<UnaryChannel*>(channel);
    grpc::Slice slice(request, requestSize);
    const grpc::ByteBuffer requestBuffer(&slice, 1);
    grpc::ByteBuffer replyBuffer;
    grpc::ClientContext call;
    call.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(deadlineMs));
    std::promise<grpc::Status> done;
    c->stub->UnaryCall(&call, method, grpc::StubOptions(), &requestBuffer, &replyBuffer,
                       [&done](grpc::Status status) { done.set_value(std::move(status)); });
    const grpc::Status status = done.get_future().get();
    std::string bytes;
    if (status.ok()) {
        std::vector<grpc::Slice> slices;
        if (replyBuffer.Dump(&slices).ok())
            for (const grpc::Slice& s : slices)
                bytes.append(reinterpret_cast<const char*>(s.begin()), s.size());
    }
    answer(context, static_cast<int>(status.error_code()), status.error_message().c_str(), bytes.data(),
           bytes.size());
}
