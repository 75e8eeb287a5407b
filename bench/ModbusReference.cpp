/*
 * Listens before it forks, so clients can already connect when the parent gets the child's process
 * id. The child never leaves its select loop: each pass takes at most one new connection, then one
 * request from each readable client. All clients share one libmodbus context, pointed at a
 * client's socket before its request is read and answered.
 */
#include "bench/ModbusReference.h"

#include <modbus/modbus.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

pid_t StartModbusReference(int port, int registers) {
    modbus_t* context = modbus_new_tcp("127.0.0.1", port);
    const int listener = modbus_tcp_listen(context, 16);
    const pid_t child = fork();
    // A failed fork comes this way too, and the caller then gets -1.
    if (child != 0) {
        close(listener);
        modbus_free(context);
        return child;
    }
    modbus_mapping_t* mapping = modbus_mapping_new(0, 0, 0, registers);
    std::vector<int> clients;
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener, &readable);
        int highest = listener;
        for (const int fd : clients) {
            FD_SET(fd, &readable);
            highest = std::max(highest, fd);
        }
        if (select(highest + 1, &readable, nullptr, nullptr, nullptr) < 0) continue;
        if (FD_ISSET(listener, &readable)) {
            const int fd = accept(listener, nullptr, nullptr);
            if (fd >= 0) {
                const int on = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                clients.push_back(fd);
            }
        }
        for (auto fd = clients.begin(); fd != clients.end();) {
            // A client accepted in this pass is not in the set select filled, so it waits for the
            // next one.
            if (!FD_ISSET(*fd, &readable)) {
                ++fd;
                continue;
            }
            modbus_set_socket(context, *fd);
            std::array<uint8_t, MODBUS_TCP_MAX_ADU_LENGTH> query{};
            const int size = modbus_receive(context, query.data());
            if (size > 0) modbus_reply(context, query.data(), size, mapping);
            if (size < 0) {
                close(*fd);
                // erase already gives the next client, so only the other branches advance.
                fd = clients.erase(fd);
            } else {
                ++fd;
            }
        }
    }
}
