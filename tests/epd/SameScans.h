#pragma once
// Two loaded packages carry the same scans: every row of `viewed` extracts to
// exactly the bytes the same row of `sent` extracts to.

#include <gtest/gtest.h>

#include "epd/EpdViewer.h"
#include "support/TemporaryFolder.h"

namespace kordon::testing {

inline void expectTheSameScans(const epd::LoadedPackage& viewed, const epd::LoadedPackage& sent) {
    ASSERT_EQ(viewed.rows.size(), sent.rows.size());
    TemporaryFolder fromViewed, fromSent;
    for (const auto& row : viewed.rows) {
        SCOPED_TRACE(row.Document_FileName);
        const auto written =
            epd::extractScan(viewed.document, row.Document_FileName, fromViewed.path(), {});
        const auto expected =
            epd::extractScan(sent.document, row.Document_FileName, fromSent.path(), {});
        ASSERT_TRUE(written);
        ASSERT_TRUE(expected);
        EXPECT_EQ(readFileBytes(written->file), readFileBytes(expected->file));
    }
}

}  // namespace kordon::testing
