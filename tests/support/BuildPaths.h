#pragma once

// The folders this build was configured with; generated into the build tree.
// Tests ask sharedDir() and sourceDir() (TemporaryFolder.h), not these.

namespace kordon::testing {

const char* buildSharedDir();
const char* buildSourceDir();

}  // namespace kordon::testing
