/*
 * Reads a workbook by running a Python script through the shell and parsing the one JSON object it
 * prints. Sheet names and the first sheet's cells pass from openpyxl through JSON into
 * WorkbookContents. If no object comes back, the calling test is marked failed and gets an empty
 * result.
 */
#include "support/WorkbookReader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

namespace kordon::testing {

namespace {

constexpr const char* kReader = R"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
rows = [["" if v is None else str(v) for v in row] for row in sheet.iter_rows(values_only=True)]
print(json.dumps({"sheets": book.sheetnames, "cells": rows}))
)";

// Within single quotes the shell treats just the quote itself as special, so a quote closes the
// string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

WorkbookContents readWorkbook(const std::filesystem::path& file) {
    // Debian's interpreter, where python3-openpyxl is installed.
    const std::string command =
        "/usr/bin/python3 -c " + quoted(kReader) + " " + quoted(file.string());
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe) {
        ADD_FAILURE() << "cannot start /usr/bin/python3";
        return {};
    }
    std::string output;
    std::array<char, 65536> buffer{};
    while (std::size_t read = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
        output.append(buffer.data(), read);
    // With exceptions turned off, empty or broken output parses to a discarded value, which is not
    // an object and so reaches the failure branch below.
    const nlohmann::json answer = nlohmann::json::parse(output, nullptr, false);
    if (!answer.is_object()) {
        ADD_FAILURE() << "openpyxl could not read " << file << ": " << output;
        return {};
    }
    WorkbookContents contents;
    contents.sheetNames = answer.at("sheets").get<std::vector<std::string>>();
    contents.cells = answer.at("cells").get<std::vector<std::vector<std::string>>>();
    return contents;
}

}  // namespace kordon::testing
