#pragma once

// The folders this build was configured with; generated into the build tree.
// Tests ask schemaDir(), testDataDir() and sourceDir() (TemporaryFolder.h),
// not these.

namespace kordon::testing {

const char* buildSchemaDir();
const char* buildTestDataDir();
const char* buildSourceDir();

}  // namespace kordon::testing
