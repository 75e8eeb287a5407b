#pragma once
// The gateway benchmark's reference: a libmodbus server in a process of its own (as the
// gateway is) that holds as many input registers in memory and answers any number of clients
// from one select loop, with TCP_NODELAY on each connection as the gateway has.
#include <sys/types.h>

// Starts it on loopback port `port`, holding `registers` input registers; its process id.
pid_t StartModbusReference(int port, int registers);
