/* A plain C host (no Qt) that loads the engine library, registers a device at the center, starts
 * the engine and drives its local API over raw sockets. Exit code 0 when every step answered as
 * expected; each step prints one line. */
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

/* The library exports the host looks up; each returns a C string that the host only reads and
   never frees. */
typedef const char* (*RunEngineFn)(const char*);
typedef const char* (*RegisterDeviceFn)(const char*, const char*, const char*);

/* Shared answer buffer: `exchange` fills it, and `expect` prints it when a step fails. `main`
   copies the engine's own results into it so that a failed register or run step also shows its
   answer. */
static char reply[1 << 16];

/* Sends one request with "Connection: close" and reads the whole answer into `reply`. */
static int exchange(int port, const char* method, const char* path, const char* key, const char* body) {
    /* A negative `fd` is caught together with a failed connect below, so both give -1. */
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons((unsigned short)port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, (struct sockaddr*)&addr, sizeof addr) != 0)
        return -1;
    char request[4096];
    /* Content-Length comes from `strlen(body)`, so an empty body gives 0 and the request ends at
       the blank line. */
    int n = snprintf(request, sizeof request,
                     "%s %s HTTP/1.1\r\nHost: localhost\r\nAuthorization: %s\r\nConnection: close\r\n"
                     "Content-Type: application/json\r\nContent-Length: %zu\r\n\r\n%s",
                     method, path, key, strlen(body), body);
    if (write(fd, request, (size_t)n) != n) {
        close(fd);
        return -1;
    }
    size_t got = 0;
    ssize_t r;
    /* Because the request asks for "Connection: close", the loop ends when the server closes (read
       gives 0), on a read error, or when the buffer is full; one byte is kept for the terminator. */
    while (got < sizeof reply - 1 && (r = read(fd, reply + got, sizeof reply - 1 - got)) > 0)
        got += (size_t)r;
    reply[got] = 0;
    close(fd);
    /* The byte count of the answer. Callers require more than 0, so a connection closed without
       any answer counts as a failure. */
    return (int)got;
}

/* Prints one line per step and hands back `ok`, so `main` can AND the results together and keep
   running the later steps. */
static int expect(int ok, const char* step) {
    printf("%s: %s\n", step, ok ? "ok" : "FAILED");
    if (!ok)
        printf("  answer: %s\n", reply);
    return ok;
}

int main(int argc, char** argv) {
    /* Exit codes: 2 for wrong usage, 3 when the library won't load, 4 when an export is missing,
       and 0 or 1 for the steps' outcome. */
    if (argc != 8) {
        fprintf(stderr, "usage: %s lib port authkey engineinfo devicepriv usersigned center\n", argv[0]);
        return 2;
    }
    const char* lib = argv[1];
    int port = atoi(argv[2]);
    const char* key = argv[3];
    /* RTLD_NOW resolves every symbol at load, so a library with unresolved dependencies fails here
       with a `dlerror` message rather than at its first call. */
    void* handle = dlopen(lib, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 3;
    }
    RunEngineFn runEngine = (RunEngineFn)dlsym(handle, "RunEngine");
    RegisterDeviceFn registerDevice = (RegisterDeviceFn)dlsym(handle, "RegisterDevice");
    if (!runEngine || !registerDevice)
        return 4;

    int ok = 1;
    /* Arguments 5 to 7 go to `RegisterDevice` as given; success is judged by finding "code":200 in
       the JSON it returns. */
    const char* registered = registerDevice(argv[5], argv[6], argv[7]);
    snprintf(reply, sizeof reply, "%s", registered);
    ok &= expect(strstr(registered, "\"code\":200") != NULL, "register");

    const char* started = runEngine(argv[4]);
    snprintf(reply, sizeof reply, "%s", started);
    /* An empty string from `RunEngine` means the engine started. */
    ok &= expect(started[0] == 0, "run");
    /* A second start replaces the first. */
    started = runEngine(argv[4]);
    ok &= expect(started[0] == 0, "restart");

    /* The local API must answer 200 with the correct key and must list a device named "laptop". */
    ok &= expect(exchange(port, "GET", "/config/devices", key, "") > 0 && strstr(reply, "HTTP/1.1 200") &&
                     strstr(reply, "\"name\":\"laptop\""),
                 "devices");
    /* A different path with a bad key: the API must refuse it with HTTP 401. */
    ok &= expect(exchange(port, "GET", "/config/hosts", "wrong", "") > 0 && strstr(reply, "HTTP/1.1 401"),
                 "wrong key");
    /* Here success is read from the body's "code", not from the HTTP status line. */
    ok &= expect(exchange(port, "POST", "/init", key, "{\"tunfd\":0,\"socks_addr\":null,\"http_proxy_addr\":null}") >
                         0 &&
                     strstr(reply, "\"code\":200"),
                 "init");
    return ok ? 0 : 1;
}
