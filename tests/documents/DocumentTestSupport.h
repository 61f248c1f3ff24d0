/*
 * Builds small customs documents as text and reads the tab-separated index that states what each
 * sample document should yield. customsXml touches no files, so its result can be parsed directly
 * or written to a folder first. readIndex finds the index through documentsDir and cuts each line
 * with splitTabs; it reports no problems itself, so callers have to check how many rows they got.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/TemporaryFolder.h"

namespace kordon::testing {

// A small customs document: `body` inside a root element `root` that
// declares every prefix the customs schemas use.
inline std::string customsXml(std::string_view body,
                              std::string_view root = "gd:GoodsDeclaration") {
    // Neither argument is escaped. The root is repeated in the closing tag, so it must be a bare
    // element name without attributes.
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

inline std::filesystem::path documentsDir() {
    return testDataDir() / "documents";
}

// One row of the shared INDEX.tsv of sample documents.
struct IndexRow {
    std::string file;
    // 14 is the code of a document that is not recognised.
    int kind = 14;
    std::string outgoingNumber;
    std::string customsOffice;
    std::string schema;
};

// Empty fields are kept, so columns never shift: "a", two tabs and "b" give three fields with the
// middle one empty. An empty line gives one empty field.
inline std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t tab = line.find('\t', start);
        fields.push_back(
            line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    return fields;
}

// A missing index leaves the stream failed, both reads end at once and the result is empty.
inline std::vector<IndexRow> readIndex() {
    std::ifstream in(documentsDir() / "INDEX.tsv");
    std::vector<IndexRow> rows;
    std::string line;
    std::getline(in, line);  // heading
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        auto fields = splitTabs(line);
        // Lines with fewer than five fields are skipped without notice; further fields are
        // ignored.
        if (fields.size() < 5)
            continue;
        // stoi throws when the kind column does not start with a number, which ends the test that
        // asked for the index.
        rows.push_back({fields[0], std::stoi(fields[1]), fields[2], fields[3], fields[4]});
    }
    return rows;
}

}  // namespace kordon::testing
