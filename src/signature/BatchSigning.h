#pragma once

// Signing several documents with one password: the certificate chosen when
// the batch starts stays the batch's, its key container is opened once, and
// every document goes through the signing run in turn with its own protocol
// section. A document that fails is listed and the batch goes on; Cancel
// stops between two documents. The password and the open key live only as
// long as the batch.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "documents/BatchReport.h"
#include "signature/SigningRun.h"

namespace kordon::signature {

class SigningBatch {
public:
    // `environment` names the certificate, provider, prompts and protocol of
    // the single-document run; the batch takes its own copy of the certificate.
    SigningBatch(const SigningRunSettings& settings, const SigningRunEnvironment& environment);
    ~SigningBatch();
    SigningBatch(const SigningBatch&) = delete;
    SigningBatch& operator=(const SigningBatch&) = delete;

    // Opens the key container once for the modes that sign with it (the own
    // mode and STBCrypt): the one password question of the batch. False when
    // it cannot be opened; error() says why, no document should be signed, and
    // later calls give false again without asking.
    bool open();
    const std::string& error() const { return error_; }

    // One document through the signing run: the signing window's run, or with
    // `fromMainWindow` the main window's entry (structural control first,
    // preliminary information that needs no signature only enveloped). The
    // row holds the signed file, or the run's messages when it stopped.
    documents::BatchRow sign(const std::filesystem::path& file, bool fromMainWindow = false);
    // The same after opening the container when it is not open yet: a row
    // that failed with error() when it cannot be opened.
    documents::BatchRow openAndSign(const std::filesystem::path& file, bool fromMainWindow);

private:
    struct State;
    std::unique_ptr<State> state_;
    std::string error_;
};

// The text that heads each document's protocol section in a batch.
std::string batchProtocolHeading(const documents::BatchProgress& progress);

// The signing window's batch: every file signed in turn, one password.
documents::BatchReport signBatch(const std::vector<std::filesystem::path>& files,
                                 const SigningRunSettings& settings,
                                 const SigningRunEnvironment& environment,
                                 const documents::BatchControl& control);

}  // namespace kordon::signature
