/*
 * Sends the BMP header's bytes to the file in order.
 */
#include "grout/bmp_header.h"

namespace seamwell {

void writeBmpHeader(BinaryFile& file, const BmpHeader& header) {
    for (const std::uint8_t byte : bmpHeaderBytes(header)) file.writeByte(byte);
}

}  // namespace seamwell
