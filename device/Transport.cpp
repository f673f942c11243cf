/*
 * Reads the command code and the reply id from a packet's header, as 16-bit fields at offsets 0
 * and 6.
 */
#include "Transport.h"

#include "device/LittleEndian.h"

namespace device {

int Packet::code() const {
    return u16At(bytes, 0);
}

int Packet::replyId() const {
    return u16At(bytes, 6);
}

} // namespace device
