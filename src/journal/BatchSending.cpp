/*
 * Sends a batch of documents to the gateway one after another and reports a row for each.
 * sendBatch puts the files in order, asks once for consent, then runs one BatchSender over them.
 * Its send reads the document, settles the post and the linked declaration, checks the journal,
 * signs, archives, posts and records the answer; a step that gives a reason before the post ends
 * that document but not the batch. Goods declarations leave their result in the sender's
 * declarations list, which later value declarations read, so the order of files matters.
 */
#include "journal/BatchSending.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "base/CollectingPrompts.h"
#include "base/TextCase.h"
#include "documents/CustomsDocument.h"
#include "journal/Sending.h"
#include "journal/SendingRules.h"
#include "transport/HttpTransport.h"
#include "transport/JsonAnswers.h"

namespace kordon::journal {

namespace fs = std::filesystem;
using namespace rules;
using documents::BatchOutcome;
using documents::BatchRow;
using documents::DocumentKind;
using transport::GatewayRequestKind;
using transport::GatewayUrls;

namespace {

// The document GUID of a file, as a single send names it: the first 36
// characters of its name.
std::string documentGuidOf(const fs::path& file) {
    return file.filename().string().substr(0, 36);
}

void removeFile(const fs::path& file) {
    // The error_code overload does not throw, so a file that cannot be deleted does not change the
    // outcome of a send.
    std::error_code ignored;
    fs::remove(file, ignored);
}

// A box's text as one line of the results table.
std::string line(std::string_view text) {
    return messagesLine({PromptMessage{.text = std::string(text), .caption = ""}});
}

// What the batch reads of a document before it decides anything.
struct Facts {
    std::string guid;
    std::string officeCode;
    bool alreadySigned = false;
};

// A goods declaration of the batch, for the ДТС that go after it.
struct BatchDeclaration {
    std::string guid;
    std::string outgoingNumber;
    bool inJournal = false;  // sent now, or held by the journal already
};

// Carries one batch through: one object serves all its files, because declarations has to outlast
// each send. It keeps references to the options and the environment, which must outlive it.
class BatchSender {
public:
    BatchSender(const BatchSendOptions& options, BatchSendEnvironment& environment)
        : options_(options),
          env_(environment),
          prompts_(environment.prompts),
          urls_(environment.baseUrl) {}

    BatchRow send(const fs::path& file);

    // Filled by noteDeclaration in sending order, including declarations that failed, and searched
    // by linkedDeclaration.
    std::vector<BatchDeclaration> declarations;

private:
    // Each step returns the reason the document fails, or nothing to go on.
    std::optional<std::string> read(BatchRow& row, Facts& facts);
    std::optional<std::string> customsPost(const BatchRow& row, const Facts& facts,
                                           std::string& post);
    std::optional<std::string> linkedDeclaration(const BatchRow& row, std::string& dtGuid);
    // The request the journal holds for the GUID ("" when none); the reason
    // when the journal could not be asked.
    std::optional<std::string> journalRequest(const std::string& guid, std::string& requestId);
    void noteDeclaration(const BatchRow& row, const Facts& facts, bool inJournal);

    const BatchSendOptions& options_;
    BatchSendEnvironment& env_;
    CollectingPrompts prompts_;
    GatewayUrls urls_;
};

std::optional<std::string> BatchSender::read(BatchRow& row, Facts& facts) {
    try {
        const documents::CustomsDocument document = documents::loadCustomsDocument(row.file);
        // The kind comes first since the three calls below need it, and as it is stored in the row
        // at once, a failure further down still lets noteDeclaration recognise a goods
        // declaration.
        row.kind = documents::detectDocumentKind(document);
        row.outgoingNumber = documents::outgoingNumberOf(document, row.kind);
        facts.officeCode = documents::customsOfficeCodeOf(document, row.kind);
        facts.alreadySigned = documents::isSigned(document, row.kind);
    } catch (const documents::DocumentError& failure) {
        return line(failure.what());
    }
    facts.guid = documentGuidOf(row.file);
    if (row.kind == DocumentKind::RevocationRequest)
        return std::string(kBatchRevocationMessage);
    return std::nullopt;
}

std::optional<std::string> BatchSender::customsPost(const BatchRow& row, const Facts& facts,
                                                    std::string& post) {
    // An ЭПД document goes without a post: `post` stays empty and is not checked.
    if (isEpd(row.kind))
        return std::nullopt;
    // As the send box preselects it when the file is chosen.
    if (row.kind == DocumentKind::StatisticalDeclaration && !facts.officeCode.empty())
        post = facts.officeCode + "555";
    else if (row.kind == DocumentKind::PreliminaryInformation && !facts.officeCode.empty())
        post = facts.officeCode;
    else
        post = trimmed(options_.customsPost);
    // With office code "10702" a statistical declaration has "10702555" here and preliminary
    // information "10702"; other kinds, and these two without a code, have the trimmed post from
    // the options.
    if (post.empty())
        return std::string(kNoPostMessage);
    if (!isDigits(post))
        return std::string(kPostNotDigitsMessage) + "\"" + post + "\"";
    return std::nullopt;
}

std::optional<std::string> BatchSender::linkedDeclaration(const BatchRow& row,
                                                          std::string& dtGuid) {
    if (!isValueDeclaration(row.kind))
        return std::nullopt;
    // A ДТС's outgoing number carries its declaration's ("ДТС1-2407-0153" for "2407-0153").
    // Of several declarations with that number, one the gateway holds.
    const BatchDeclaration* chosen = nullptr;
    // The number must be the end of the ДТС's number: "ДТС1-2407-0153" ends with "2407-0153", so
    // it matches. Empty numbers are skipped, as they would match everything. A later match
    // replaces an earlier one unless that would swap a declaration in the journal for one that is
    // not: with inJournal false, true, false the second is kept.
    for (const BatchDeclaration& declaration : declarations) {
        const std::string& number = declaration.outgoingNumber;
        if (!number.empty() && row.outgoingNumber.size() >= number.size() &&
            row.outgoingNumber.compare(row.outgoingNumber.size() - number.size(), number.size(),
                                       number) == 0 &&
            (!chosen || !chosen->inJournal || declaration.inJournal))
            chosen = &declaration;
    }
    // With no match by number, the batch's only declaration is taken, but a GUID given in the
    // options goes before it.
    if (!chosen && trimmed(options_.linkedDeclaration).empty() && declarations.size() == 1)
        chosen = &declarations.front();
    if (chosen) {
        // A declaration that failed stops its ДТС here, even when the options name another GUID.
        if (!chosen->inJournal)
            return std::string(kBatchDeclarationNotSentMessage);
        dtGuid = chosen->guid;
        return std::nullopt;
    }
    dtGuid = trimmed(options_.linkedDeclaration);
    if (dtGuid.empty())
        return std::string(kNoDeclarationMessage);
    return std::nullopt;
}

std::optional<std::string> BatchSender::journalRequest(const std::string& guid,
                                                       std::string& requestId) {
    requestId.clear();
    transport::HttpAnswer answer =
        env_.client.sendGatewayRequest(urls_.searchByFileGuid(guid, 20), GatewayRequestKind::Get);
    // 404 is taken as the journal not holding the GUID; any other code but 200 stops the send,
    // since a duplicate could not be ruled out.
    if (answer.ResultCode == 404)
        return std::nullopt;
    if (answer.ResultCode != 200)
        return "Журнал не проверен, документ не отправлен: " +
               line(transport::gatewayAnswerMessage(answer));
    std::vector<JournalRecord> rows;
    transport::ParseTrace trace;
    transport::readRequestList(answer.HTTP_DocumentCoding, rows, trace, prompts_);
    // Drops what parsing the list reported, so that it does not turn up in this document's result
    // line.
    prompts_.takeMessages();
    for (const JournalRecord& found : rows) {
        if (sameGuid(trimmed(found.file_guid), guid)) {
            requestId = trimmed(found.id);
            // The caller reads "" as not in the journal, so a row found without an ID is returned
            // as "?" and still prevents a second send.
            if (requestId.empty())
                requestId = "?";
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void BatchSender::noteDeclaration(const BatchRow& row, const Facts& facts, bool inJournal) {
    if (row.kind != DocumentKind::GoodsDeclaration)
        return;
    declarations.push_back({.guid = facts.guid,
                            .outgoingNumber = trimmed(row.outgoingNumber),
                            .inJournal = inJournal});
}

BatchRow BatchSender::send(const fs::path& file) {
    BatchRow row;
    row.file = file;
    row.outcome = BatchOutcome::Failed;
    Facts facts;
    // Failures of send leave through here, so that a goods declaration is noted as not in the
    // journal and a ДТС that needs it is refused instead of going out without it.
    auto fail = [&row, &facts, this](std::string message) {
        row.outcome = BatchOutcome::Failed;
        row.message = std::move(message);
        noteDeclaration(row, facts, false);
        return row;
    };
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        return fail(std::string(kMissingFilePrefix) + file.string());
    if (auto refusal = read(row, facts))
        return fail(*refusal);
    std::string post;
    if (auto refusal = customsPost(row, facts, post))
        return fail(*refusal);
    std::string dtGuid;
    if (auto refusal = linkedDeclaration(row, dtGuid))
        return fail(*refusal);
    // A signed file is accepted only under the program's own signed-copy name; it is then sent as
    // it is, without signing again.
    const bool signedCopy = isProgramSignedCopy(file);
    if (facts.alreadySigned && !signedCopy)
        return fail(line(kAlreadySignedMessage));
    // The journal is asked before signing, so a document already there costs no signature; it
    // counts as in the journal for its ДТС. With sendAgain the check is left out.
    if (!options_.sendAgain) {
        std::string requestId;
        if (auto refusal = journalRequest(facts.guid, requestId))
            return fail(*refusal);
        if (!requestId.empty()) {
            row.outcome = BatchOutcome::Skipped;
            row.output = requestId;
            row.message = "Документ " + facts.guid + " уже есть в журнале (ID запроса " +
                          requestId + "), повторно не отправлен";
            noteDeclaration(row, facts, true);
            return row;
        }
    }

    fs::path signedFile = file;
    if (!signedCopy) {
        // Without a signer a default row goes through the same check, and nothing is posted unless
        // there is a signed file.
        const BatchRow made = env_.sign ? env_.sign(file) : BatchRow{};
        if (made.outcome != BatchOutcome::Signed || made.output.empty())
            return fail(made.message.empty() ? "ДОКУМЕНТ НЕ ПОДПИСАН!" : made.message);
        signedFile = made.output;
    }
    std::string remark;
    bool cms = false;
    try {
        documents::OutgoingNumber number = documents::readOutgoingNumber(signedFile);
        remark = number.number;
        cms = number.signedMessage;
    } catch (const documents::DocumentError& failure) {
        if (!signedCopy)
            removeFile(signedFile);
        return fail(std::string(kUnreadableSignedFileMessage) + line(failure.what()));
    }
    // The journal check used the source file's name and the URL uses the signed file's, so both
    // must start with the same 36 characters.
    const std::string guid = documentGuidOf(signedFile);
    const std::string url =
        isEpd(row.kind)
            ? urls_.sendEpd(guid, epdParameters(urls_, dtGuid, transport::encodeQueryValue(remark)))
            : urls_.sendDocument(guid, post, dtGuid, remark);
    // The record is made before the post: when the archive refuses, nothing is sent, and a signed
    // copy made here is removed.
    if (env_.archive) {
        if (std::optional<std::string> failure =
                env_.archive->beforePost({.signedFile = signedFile,
                                          .guid = guid,
                                          .kind = row.kind,
                                          .outgoingNumber = remark,
                                          .url = url,
                                          .customsPost = post,
                                          .linkedDeclaration = dtGuid})) {
            if (!signedCopy)
                removeFile(signedFile);
            return fail(line(archiveRefusalText(*failure)));
        }
    }
    // A failure to keep the answer is said on the document's line.
    std::string archiveFailure;
    // Used once the post has been tried, so an archive failure only adds text and does not change
    // the outcome.
    auto archived = [&archiveFailure](std::optional<std::string> failure) {
        if (failure)
            archiveFailure = line(archiveAnswerFailureText(*failure));
    };
    transport::HttpAnswer answer;
    std::string sendError;
    try {
        answer = env_.client.sendGatewayRequest(
            url, cms ? GatewayRequestKind::PostCms : GatewayRequestKind::Post, signedFile);
    } catch (const transport::HttpBodyFileError& failure) {
        sendError = failure.what();
    }
    // The signed copy made for the send lives only as long as the send.
    if (!signedCopy)
        removeFile(signedFile);
    if (!sendError.empty() || answer.ResultCode != 200) {
        const std::string reason =
            sendError.empty() ? transport::gatewayAnswerMessage(answer) : sendError;
        if (env_.archive)
            archived(env_.archive->refused(reason));
        return fail(line(reason) + (archiveFailure.empty() ? "" : " " + archiveFailure));
    }

    // Reached only after a 200 answer, so a refused document keeps its source file.
    if (env_.deleteSourceAfterSend)
        removeFile(file);
    transport::ParseTrace trace;
    transport::TJsonResponse3_1 sent =
        transport::readSendAnswer(answer.HTTP_DocumentCoding, trace, prompts_);
    if (env_.archive)
        archived(env_.archive->accepted(sent.id));
    // Takes the messages out of prompts_, which is shared by the whole batch, so the next
    // document's line does not repeat them. The archive failure goes last, the gateway's comment
    // first.
    std::vector<PromptMessage> messages = prompts_.takeMessages();
    if (!archiveFailure.empty())
        messages.push_back(PromptMessage{.text = archiveFailure, .caption = ""});
    row.outcome = BatchOutcome::Sent;
    row.output = sent.id;
    if (!trimmed(sent.comment).empty())
        messages.insert(
            messages.begin(),
            PromptMessage{.text = "Замечания при принятии  - " + sent.comment, .caption = ""});
    row.message = messagesLine(messages);
    noteDeclaration(row, facts, true);
    return row;
}

}  // namespace

std::string batchConfirmText(std::size_t count) {
    return "Отправить " + std::to_string(count) + " документов в НАСТД?";
}

bool isProgramSignedCopy(const fs::path& file) {
    // Lower case makes "A.SGN.XML" count too; a plain "a.xml" does not.
    const std::string name = toLowerText(file.filename().string());
    return name.ends_with(".sgn.xml") || name.ends_with(".sgn.sig");
}

std::vector<fs::path> batchSendOrder(const std::vector<fs::path>& files) {
    std::vector<std::pair<bool, fs::path>> keyed;
    for (const fs::path& file : files) {
        bool valueDeclaration = false;
        try {
            valueDeclaration = isValueDeclaration(documents::detectDocumentKind(file));
        } catch (const documents::DocumentError&) {
            // Read again when its turn comes, and refused then.
        }
        // Kept even when unreadable, and then placed among the files that are not value
        // declarations.
        keyed.emplace_back(valueDeclaration, file);
    }
    // Declarations must come before the ДТС that need their GUIDs; stable_partition keeps the
    // given order within both groups: ДТС a, declaration b, ДТС c become b, a, c.
    std::stable_partition(keyed.begin(), keyed.end(), [](const auto& item) { return !item.first; });
    std::vector<fs::path> ordered;
    for (auto& item : keyed)
        ordered.push_back(std::move(item.second));
    return ordered;
}

documents::BatchReport sendBatch(const std::vector<fs::path>& files,
                                 const BatchSendOptions& options,
                                 BatchSendEnvironment& environment) {
    documents::BatchReport report;
    const std::vector<fs::path> ordered = batchSendOrder(files);
    if (ordered.empty())
        return report;
    if (!environment.prompts.confirm(Question::ConfirmSend, batchConfirmText(ordered.size()),
                                     "Внимание", PromptIcon::Question, true)) {
        report.cancelled = true;
        for (const fs::path& file : ordered)
            report.rows.push_back({.file = file,
                                   .outcome = BatchOutcome::Cancelled,
                                   .message = std::string(kCancelledMessage)});
        return report;
    }
    BatchSender sender(options, environment);
    const documents::BatchControl& control = environment.control;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        // Cancelling is looked at between documents, so one already started is finished; once it
        // is requested, the question is not repeated and the rest get cancelled rows.
        if (!report.cancelled && control.cancelRequested && control.cancelRequested())
            report.cancelled = true;
        if (report.cancelled) {
            report.rows.push_back({.file = ordered[i],
                                   .outcome = BatchOutcome::Cancelled,
                                   .message = "Пакет прерван пользователем"});
            continue;
        }
        if (control.progress)
            control.progress({.index = i, .count = ordered.size(), .file = ordered[i]});
        report.rows.push_back(sender.send(ordered[i]));
    }
    return report;
}

}  // namespace kordon::journal
