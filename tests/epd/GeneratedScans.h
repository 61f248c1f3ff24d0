#pragma once
// Scans for tests and benchmarks: bytes shaped like a PDF or a JPEG, mostly
// incompressible (as real scans are), reproducible from a seed.

#include <cstdint>
#include <random>
#include <string>

namespace kordon::testing {

enum class ScanShape { Pdf, Jpeg };

inline std::string generatedScan(ScanShape shape, std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes;
    bytes.reserve(size);
    if (shape == ScanShape::Pdf)
        bytes =
            "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /XObject /Subtype /Image "
            "/Filter /DCTDecode >>\nstream\n";
    else
        bytes =
            std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    const std::string tail =
        shape == ScanShape::Pdf ? "\nendstream\nendobj\n%%EOF\n" : std::string("\xFF\xD9", 2);
    while (bytes.size() + tail.size() < size) {
        // Mostly noise, with a short run of text now and then as a page has.
        if (random() % 64 == 0)
            bytes += "BT /F1 12 Tf 72 712 Td (Invoice RE-2024-0715) Tj ET\n";
        else
            bytes += static_cast<char>(random() & 0xFF);
    }
    bytes.resize(size > tail.size() ? size - tail.size() : 0);
    bytes += tail;
    return bytes;
}

}  // namespace kordon::testing
