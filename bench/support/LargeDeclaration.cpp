#include "support/LargeDeclaration.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kordon::bench {

std::filesystem::path schemaDir() {
    return KORDON_SCHEMA_DIR;
}

std::filesystem::path testDataDir() {
    return KORDON_TEST_DATA_DIR;
}

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string largeDeclaration(std::size_t size) {
    std::string xml = readAll(testDataDir() / "documents" / "goods-declaration-r055.xml");
    const std::string open = "<cacdo:GDGoodsItemDetails>";
    const std::string close = "</cacdo:GDGoodsItemDetails>";
    const auto first = xml.find(open);
    const auto firstEnd = xml.find(close, first);
    const auto lastEnd = xml.rfind(close);
    if (first == std::string::npos || firstEnd == std::string::npos)
        throw std::runtime_error("the sample has no goods items");
    const std::string item = "\n\t\t" + xml.substr(first, firstEnd + close.size() - first);
    std::string items;
    items.reserve(size);
    while (xml.size() + items.size() < size)
        items += item;
    xml.insert(lastEnd + close.size(), items);
    return xml;
}

}  // namespace kordon::bench
