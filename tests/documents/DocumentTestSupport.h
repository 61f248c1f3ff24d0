#pragma once

#include <string>
#include <string_view>

namespace kordon::testing {

// A small customs document: `body` inside a root element `root` that
// declares every prefix the customs schemas use.
inline std::string customsXml(std::string_view body,
                              std::string_view root = "gd:GoodsDeclaration") {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<";
    xml += root;
    xml +=
        " xmlns:gd=\"urn:EEC:R:055:GoodsDeclaration:v1.0.0\""
        " xmlns:casdo=\"urn:EEC:M:CA:SimpleDataObjects:v1.8.1\""
        " xmlns:cacdo=\"urn:EEC:M:CA:ComplexDataObjects:v1.8.1\""
        " xmlns:csdo=\"urn:EEC:M:SimpleDataObjects:v0.4.14\""
        " xmlns:stat=\"urn:customs.by:Information:CustomsDocuments:Stat_CU:5.3.0\""
        " xmlns:atpi=\"urn:EEC:R:042:AutoPreliminaryInformation:v1.0.0\""
        " xmlns:gc=\"urn:BY:GuaranteeCertificate:1.0.1\""
        " xmlns:report_by=\"urn:customs.by:Reports:1.2.0\""
        " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
    xml += body;
    xml += "</";
    xml += root;
    xml += ">\n";
    return xml;
}

}  // namespace kordon::testing
