/*
 * Starting values of the transport's state: no session, not host, slot 1.
 */
#include "kit/Windows/Net/Net.h"

constinit uint32_t NetSessionActive = 0;
constinit uint32_t NetIsHost = 0;
constinit uint8_t NetOwnSlot = 1;
constinit uint32_t NetSessionFlags = 0x2044;
