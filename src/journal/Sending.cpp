/*
 * Takes one document file from the send box to the gateway, and writes the request files that
 * revoke a document sent earlier. setFile() fills the box and previews the URL; post() then checks
 * the file again, has it signed, asks for confirmation, records it in the archive, posts the
 * signed copy and reports the answer. revokeCurrentRow() joins the two halves: it builds a request
 * for a journal row, saves it and puts it into the box, from where it goes out through post() like
 * other documents. The box state is shared by these steps, and setFile() resets the linked
 * declaration, so a declaration has to be chosen after the file.
 */
#include "journal/Sending.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "base/AtomicFile.h"
#include "base/TextCase.h"
#include "documents/CustomsDocument.h"
#include "journal/SendingRules.h"
#include "transport/HttpTransport.h"

namespace kordon::journal {

namespace fs = std::filesystem;
using namespace rules;
using transport::GatewayRequestKind;
using transport::GatewayUrls;

namespace {

// The document GUID of a file: the first 36 characters of its name.
std::string documentGuidOf(const std::string& file) {
    // 36 is the length of a GUID written with hyphens and without braces. A shorter name comes
    // back whole, and the text is not checked to be a GUID.
    return fs::path(file).filename().string().substr(0, 36);
}

// The error_code overload keeps a bad path from throwing; an empty path, a folder and a path that
// cannot be examined all count as no file.
bool fileExists(const std::string& file) {
    std::error_code error;
    return !file.empty() && fs::is_regular_file(fs::path(file), error);
}

void removeFile(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

// Gives 0 for a null row and for an id that does not start with a number or does not fit.
// revokedRequest() accepts only ids above 0, so 0 never becomes the request to revoke.
std::int64_t requestIdOf(const JournalRecord* row) {
    if (!row)
        return 0;
    try {
        return std::stoll(row->id);
    } catch (const std::exception&) {
        return 0;
    }
}

PromptMessage plainMessage(std::string_view text) {
    return PromptMessage{.text = std::string(text), .caption = "Kordon"};
}

PromptMessage errorMessage(std::string text) {
    return PromptMessage{.text = std::move(text), .caption = "Ошибка", .icon = PromptIcon::Error};
}

}  // namespace

// Joins the parts that are present with "&" and puts no "?" in front: off the test stand, GUID A
// and remark 5 give "dt_guid=A&remark=5". The values are inserted as they are, so the remark must
// already be encoded for a query.
std::string epdParameters(const GatewayUrls& urls, const std::string& dtGuid,
                          const std::string& encodedRemark) {
    std::string parameters;
    auto add = [&parameters](const std::string& item) {
        parameters += (parameters.empty() ? "" : "&") + item;
    };
    if (urls.isTestStand())
        add("pto_id=99999");
    if (!dtGuid.empty())
        add("dt_guid=" + dtGuid);
    if (!encodedRemark.empty())
        add("remark=" + encodedRemark);
    return parameters;
}

// Hiding the panel also drops the link, so a declaration chosen for one file cannot travel with
// the next one.
void SendBox::hideDeclarationPanel() {
    state_.declarationPanelVisible = false;
    state_.chooseFromJournalVisible = false;
    state_.linkedDeclaration.clear();
    state_.linkedDeclarationFile.clear();
}

void SendBox::setFile(const std::string& file) {
    env_.countdown.pause();
    hideDeclarationPanel();
    state_.file = file;
    state_.kindLabel.clear();
    documents::DocumentKind kind = documents::DocumentKind::NotRecognised;
    if (!file.empty()) {
        try {
            documents::CustomsOfficeCode office = documents::readCustomsOfficeCode(file);
            kind = office.kind;
            // Only these two kinds replace the post, and only when the file names an office;
            // otherwise the post already in the box stays. For a statistical declaration, code
            // "10005" gives the post "10005555".
            if (!office.code.empty()) {
                if (kind == documents::DocumentKind::StatisticalDeclaration)
                    state_.customsPost = office.code + "555";
                else if (kind == documents::DocumentKind::PreliminaryInformation)
                    state_.customsPost = office.code;
            }
            documents::OutgoingNumber number = documents::readOutgoingNumber(file);
            state_.kindLabel = "Тип документа : " + documents::documentKindName(kind) +
                               "  (Исх.№ " + number.number + ")";
            if (kind == documents::DocumentKind::ArchiveRequest)
                state_.kindLabel += " (Первичный ЭПД)";
            else if (kind == documents::DocumentKind::ArchiveRequirement)
                state_.kindLabel += " (ЭПД по требованию)";
        } catch (const documents::DocumentError&) {
            // A file that cannot be read still stays in the box, without a kind label. Nothing is
            // shown to the user here, since post() examines the file again before signing.
            kind = documents::DocumentKind::NotRecognised;
        }
    }
    GatewayUrls urls(env_.baseUrl);
    // Only a preview: it takes the id of the journal's current row, or 0 without one. The id that
    // post() uses comes from the gateway's list, through revokedRequest().
    if (kind == documents::DocumentKind::RevocationRequest)
        state_.urlPreview = urls.revoke(requestIdOf(env_.currentRow ? env_.currentRow() : nullptr));
    else if (isEpd(kind))
        state_.urlPreview = urls.sendEpd(documentGuidOf(file));
    else
        state_.urlPreview = urls.sendDocument(documentGuidOf(file), state_.customsPost);
    if (isValueDeclaration(kind)) {
        state_.declarationPanelVisible = true;
        state_.chooseFromJournalVisible = true;
    }
    state_.signatureLabel.clear();
}

// Leaves the customs post and the linked declaration alone; callers that want the link gone call
// hideDeclarationPanel() as well.
void SendBox::clearBox() {
    state_.file.clear();
    state_.urlPreview.clear();
    state_.signatureLabel.clear();
    state_.kindLabel.clear();
}

void SendBox::clear() {
    clearBox();
    hideDeclarationPanel();
    if (env_.refreshJournal)
        env_.refreshJournal();
}

// Finds the request to revoke from the DocumentID inside the file. It returns the message to show
// when there is none; on nullopt `requestId` has been set to a positive id, and on a refusal it is
// left untouched.
std::optional<PromptMessage> SendBox::revokedRequest(const std::string& source,
                                                     std::int64_t& requestId) {
    std::string documentId;
    try {
        documents::CustomsDocument document = documents::loadCustomsDocument(fs::path(source));
        documentId = trimmed(documents::elementText(document.find("DocumentID")));
    } catch (const documents::DocumentError& failure) {
        return errorMessage(failure.what());
    }
    if (documentId.empty())
        return errorMessage(std::string(kRevocationWithoutDocumentMessage));
    // The journal's current row must be the document the request names: the
    // user revokes what he sees, never what happens to be selected.
    const JournalRecord* row = env_.currentRow ? env_.currentRow() : nullptr;
    // Without a currentRow callback this comparison is skipped and the gateway's list alone
    // decides. With the callback, having no current row is a refusal too.
    if (env_.currentRow && (!row || !sameGuid(trimmed(row->file_guid), documentId)))
        return errorMessage(std::string(kRevocationRowMismatchMessage));
    // The gateway's own list decides which request carries that document.
    GatewayUrls urls(env_.baseUrl);
    transport::HttpAnswer answer = env_.client.sendGatewayRequest(
        urls.searchByFileGuid(documentId, 20), GatewayRequestKind::Get);
    if (answer.ResultCode != 200)
        return plainMessage(transport::gatewayAnswerMessage(answer));
    std::vector<JournalRecord> rows;
    transport::ParseTrace trace;
    transport::readRequestList(answer.HTTP_DocumentCoding, rows, trace, env_.prompts);
    for (const auto& found : rows) {
        // The rows are compared with the GUID again, so that a row of another document in the
        // answer can never be the one revoked.
        if (!sameGuid(trimmed(found.file_guid), documentId))
            continue;
        // One document may have several requests: with 501 and 502 listed and 502 current, 501 is
        // passed over. Without a current row the first match with a positive id is taken.
        if (row && trimmed(row->id) != trimmed(found.id))
            continue;  // the current row is that document's other request
        std::int64_t id = requestIdOf(&found);
        if (id > 0) {
            requestId = id;
            return std::nullopt;
        }
    }
    return errorMessage(std::string(kRevokedDocumentNotFoundPrefix) + documentId +
                        std::string(kRevokedDocumentNotFoundSuffix));
}

// Makes the checks that need no signature, and fills `checked` with the kind, the linked
// declaration and the request to revoke for post() to use. The first failed check decides the
// message; nullopt means that signing may start.
std::optional<PromptMessage> SendBox::refusalBeforeSigning(const std::string& source,
                                                           Checked& checked) {
    if (trimmed(source).empty())
        return plainMessage(kNoFileMessage);
    if (!fileExists(source))
        return errorMessage(std::string(kMissingFilePrefix) + source);
    bool alreadySigned = false;
    try {
        checked.kind = documents::detectDocumentKind(fs::path(source));
        alreadySigned = documents::isAlreadySigned(fs::path(source));
    } catch (const documents::DocumentError& failure) {
        return errorMessage(failure.what());
    }
    const bool revocation = checked.kind == documents::DocumentKind::RevocationRequest;
    // The URLs of a revocation and of the EPD kinds carry no customs post, so only the other kinds
    // need one.
    if (trimmed(state_.customsPost).empty() && !revocation && !isEpd(checked.kind))
        return plainMessage(kNoPostMessage);
    // The post goes into the URL: only a code of digits is one.
    if (!revocation && !isEpd(checked.kind) && !isDigits(trimmed(state_.customsPost)))
        return errorMessage(std::string(kPostNotDigitsMessage) + "\"" + state_.customsPost + "\"");
    if (isValueDeclaration(checked.kind)) {
        checked.dtGuid = trimmed(state_.linkedDeclaration);
        if (checked.dtGuid.empty())
            return plainMessage(kNoDeclarationMessage);
    }
    if (checked.kind == documents::DocumentKind::ArchiveRequest)
        checked.dtGuid.clear();
    // The only check that asks the gateway, so it comes after the post and declaration checks,
    // which can refuse without a request.
    if (revocation) {
        if (std::optional<PromptMessage> refusal = revokedRequest(source, checked.revokeId))
            return refusal;
    }
    if (alreadySigned) {
        state_.signatureLabel = kSourceSignedLabel;
        return plainMessage(kAlreadySignedMessage);
    }
    return std::nullopt;
}

// Runs the whole send in order and returns at the first step that fails. Once a signed copy
// exists, each return path removes it, and the source file is deleted only after the gateway
// accepted the document. A refusal before signing returns the result as it was created and leaves
// the file in the box.
SendResult SendBox::post() {
    SendResult result;
    Prompts& prompts = env_.prompts;
    answerText_.clear();
    trace_.clear();
    GatewayUrls urls(env_.baseUrl);

    // A copy is needed: state_.file is about to point to the signed file and may then be cleared,
    // while the source path is used again after the send.
    const std::string source = state_.file;
    Checked checked;
    if (std::optional<PromptMessage> refusal = refusalBeforeSigning(source, checked)) {
        prompts.show(*refusal);
        return result;
    }
    const documents::DocumentKind kind = checked.kind;
    const bool revocation = kind == documents::DocumentKind::RevocationRequest;
    const std::string& dtGuid = checked.dtGuid;

    // In command line mode the clipboard carries the result, a request id or "0". Clearing it on
    // both sides of the signing keeps older content, or anything left there by the signing, from
    // being taken for that result.
    env_.clipboard.clear();
    // A missing sign callback counts the same as a signing that gave no file.
    std::optional<fs::path> signedFile = env_.sign ? env_.sign(source) : std::nullopt;
    env_.clipboard.clear();
    if (!signedFile) {
        result.outcome = SendOutcome::NotSigned;
        return result;
    }
    state_.signatureLabel = kSignedLabel;
    const std::string post = trimmed(state_.customsPost);
    state_.file = signedFile->string();

    std::string remark;
    bool cms = false;
    try {
        // Read from the signed copy, because that is what gets posted: its form decides between
        // the CMS and the ordinary kind of post.
        documents::OutgoingNumber number = documents::readOutgoingNumber(*signedFile);
        remark = number.number;
        cms = number.signedMessage;
    } catch (const documents::DocumentError& failure) {
        prompts.inform(std::string(kUnreadableSignedFileMessage) + failure.what(), "Ошибка",
                       PromptIcon::Error);
        removeFile(*signedFile);
        clearBox();
        result.outcome = SendOutcome::NotSigned;
        return result;
    }
    // Taken from the name of the signed file, not of the source, so the signing step must put the
    // GUID at the start of the name it gives.
    const std::string guid = documentGuidOf(signedFile->string());
    // The same three-way choice as in setFile(), now with the final values. The remark is encoded
    // here for the EPD address because epdParameters() joins its parts unchanged.
    if (revocation)
        result.url = urls.revoke(checked.revokeId);
    else if (isEpd(kind))
        result.url =
            urls.sendEpd(guid, epdParameters(urls, dtGuid, transport::encodeQueryValue(remark)));
    else
        result.url = urls.sendDocument(guid, post, dtGuid, remark);

    // The question comes after signing, so a "no" has to undo the work: the signed copy is removed
    // and the box and the link are cleared. Only command line mode gets exit code 1.
    if (!prompts.confirm(Question::ConfirmSend, std::string(kConfirmSendMessage), "Внимание",
                         PromptIcon::Question, true)) {
        transport::showPlainMessage(prompts, std::string(kCancelledMessage));
        clearBox();
        hideDeclarationPanel();
        if (env_.refreshJournal)
            env_.refreshJournal();
        removeFile(*signedFile);
        result.outcome = SendOutcome::Cancelled;
        if (env_.commandLineMode)
            result.exitCode = 1;
        return result;
    }

    // The archive keeps the document before it goes, and the answer before the user hears it.
    auto archived = [&prompts](std::optional<std::string> failure) {
        // By now the document has been posted, so a failure to record the answer is shown but does
        // not change the outcome of the send.
        if (failure)
            prompts.inform(archiveAnswerFailureText(*failure), "Ошибка", PromptIcon::Error);
    };
    // Must stand before the post: when the document cannot be recorded, it is not sent, and the
    // signed copy goes.
    if (env_.archive) {
        if (std::optional<std::string> failure =
                env_.archive->beforePost({.signedFile = *signedFile,
                                          .guid = guid,
                                          .kind = kind,
                                          .outgoingNumber = remark,
                                          .url = result.url,
                                          .customsPost = post,
                                          .linkedDeclaration = dtGuid})) {
            prompts.inform(archiveRefusalText(*failure), "Ошибка", PromptIcon::Error);
            removeFile(*signedFile);
            clearBox();
            return result;
        }
    }
    transport::HttpAnswer answer;
    try {
        answer = env_.client.sendGatewayRequest(
            result.url, cms ? GatewayRequestKind::PostCms : GatewayRequestKind::Post, *signedFile);
    } catch (const transport::HttpBodyFileError& error) {
        // Code 0 leads into the failure branch below, so the archive still hears of a refusal for
        // the document it has just recorded.
        answer.ResultCode = 0;
        prompts.inform(error.what(), "Ошибка", PromptIcon::Error);
    }
    // Removed whatever the answer was, but not earlier: the archive hook and the request both work
    // from this file.
    removeFile(*signedFile);

    if (answer.ResultCode != 200) {
        if (env_.archive)
            archived(env_.archive->refused(transport::gatewayAnswerMessage(answer)));
        // The body file error has already been shown and left code 0; this test avoids a second
        // message for it.
        if (answer.ResultCode != 0)
            transport::showPlainMessage(prompts, transport::gatewayAnswerMessage(answer));
        if (env_.commandLineMode)
            env_.clipboard.setText("0");
        clearBox();
        result.outcome = SendOutcome::HttpFailed;
        return result;
    }

    // Reached only with code 200, so after a failed send the source is still there to be sent
    // again.
    if (env_.deleteSourceAfterSend && fileExists(source))
        removeFile(source);
    answerText_ = answer.HTTP_DocumentCoding;
    result.outcome = SendOutcome::Sent;
    // No request id is read from the answer to a revocation, so the archive gets an empty one and
    // result.requestId is not set.
    if (revocation) {
        if (env_.archive)
            archived(env_.archive->accepted(""));
        transport::showPlainMessage(prompts, std::string(kRevocationSentMessage));
    } else {
        transport::TJsonResponse3_1 sent = transport::readSendAnswer(answerText_, trace_, prompts);
        if (env_.archive)
            archived(env_.archive->accepted(sent.id));
        result.requestId = sent.id;
        result.comment = sent.comment;
        if (env_.commandLineMode)
            env_.clipboard.setText(sent.id);
        transport::showPlainMessage(prompts, "ВЫПОЛНЕНО!\r\nID запроса - " + sent.id);
        if (!trimmed(sent.comment).empty())
            transport::showPlainMessage(prompts, "Замечания при принятии  - " + sent.comment);
    }
    // This case ends before the journal refresh at the bottom, with exit code 0 set explicitly.
    if (isValueDeclaration(kind) && env_.commandLineMode) {
        result.exitCode = 0;
        return result;
    }
    if (env_.refreshJournal)
        env_.refreshJournal();
    return result;
}

// Accepts a row whose type contains "ГТД" or "ОДТ" anywhere in its text. Another type is refused
// with a message, a null row silently, and both leave the earlier choice in place.
bool SendBox::chooseDeclarationFromJournal(const JournalRecord* row) {
    if (!row)
        return false;
    if (row->tipdoc.find("ГТД") == std::string::npos &&
        row->tipdoc.find("ОДТ") == std::string::npos) {
        transport::showPlainMessage(env_.prompts, std::string(kNotDeclarationMessage));
        return false;
    }
    chooseDeclaration(*row);
    return true;
}

void SendBox::chooseDeclaration(const JournalRecord& row) {
    // This is the GUID that post() sends with a value declaration; the file GUID is kept beside it
    // and is not part of the URL.
    state_.linkedDeclaration = row.doc_guid;
    state_.linkedDeclarationFile = row.file_guid;
}

// Revocation.

std::string revocationNamespace(const IniFile& settings) {
    std::string value = trimmed(settings.readString("OAIS", "RevocationNamespace", ""));
    return value.empty() ? std::string(kDefaultRevocationNamespace) : value;
}

namespace {

// Text for an attribute value or element content.
std::string escapeXml(const std::string& text, bool attribute) {
    // Works on single characters, so text that is already escaped is escaped once more: "&lt;"
    // becomes "&amp;lt;". Quotes matter only inside attributes, which are written here with double
    // quotes.
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += attribute ? "&quot;" : "\"";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

// Puts `fileGuid` into DocumentID, the element that revokedRequest() later reads to find the
// document. The text is declared as UTF-8 and the arguments are inserted without conversion, so
// they must be UTF-8 already.
RevocationRequest buildRevocationRequest(const std::string& fileGuid, const std::string& reason,
                                         const std::string& namespaceUri,
                                         const std::string& requestGuid) {
    RevocationRequest request;
    request.requestGuid = toUpperText(requestGuid);
    // A CDATA section ends at the first "]]>": such a reason is split into
    // two sections between "]]" and ">", so the text reads back unchanged.
    std::string cdata;
    std::size_t from = 0;
    for (std::size_t at = reason.find("]]>"); at != std::string::npos;
         at = reason.find("]]>", from)) {
        // For the reason "a]]>b" the match is at 1: "a]]" closes the first section and the search
        // goes on from 3, so ">b" opens the second. The result is <![CDATA[a]]]]><![CDATA[>b]]>.
        cdata += reason.substr(from, at + 2 - from) + "]]><![CDATA[";
        from = at + 2;
        request.reasonSplit = true;
    }
    cdata += reason.substr(from);
    const std::string crlf = "\r\n";
    request.text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + crlf +
                   "<DocumentRevocationRequest xmlns:None=\"" + escapeXml(namespaceUri, true) +
                   "\">" + crlf + "<RequestInfo ID=\"" + escapeXml(request.requestGuid, true) +
                   "\">" + crlf + "<DocumentID>" + escapeXml(fileGuid, false) + "</DocumentID>" +
                   crlf + "<Reason><![CDATA[" + cdata + "]]></Reason>" + crlf + "</RequestInfo>" +
                   crlf + "</DocumentRevocationRequest>" + crlf;
    return request;
}

// "ЭСД" rules a row out wherever it stands in the type, "БД44" only as the whole type. A null row
// is not allowed either.
bool revocationAllowed(const JournalRecord* row) {
    return row && row->tipdoc.find("ЭСД") == std::string::npos && row->tipdoc != "БД44";
}

// Prepares a revocation but sends nothing: the file is written and put into the box, and the user
// still has to send it. It returns nullopt when there is no row, when either dialog is cancelled
// or when the file cannot be written; the box is then unchanged.
std::optional<fs::path> revokeCurrentRow(const JournalRecord* row, SendBox& box,
                                         const RevokeEnvironment& environment) {
    if (!row)
        return std::nullopt;
    Prompts& prompts = environment.prompts;
    std::optional<std::string> reason =
        prompts.askText("Отзыв ЭТД     " + row->id, std::string(kRevocationReasonLabel), "");
    // Only a cancelled dialog stops here; an empty reason goes on and gives an empty CDATA
    // section.
    if (!reason)
        return std::nullopt;
    RevocationRequest request = buildRevocationRequest(
        row->file_guid, *reason, environment.namespaceUri, environment.newGuid());
    fs::path target;
    std::error_code error;
    // With an existing source folder the file goes there without a question; an empty, missing or
    // unreadable folder leads to the save dialog instead.
    if (!environment.sourceFolder.empty() &&
        fs::is_directory(fs::path(environment.sourceFolder), error)) {
        target = fs::path(environment.sourceFolder) / request.fileName();
    } else {
        std::optional<std::string> chosen = prompts.chooseSaveFile(
            {"", environment.sourceFolder, "All file|*.*|Extensible markup language|*.xml;",
             request.fileName(), "xml", 1});
        if (!chosen)
            return std::nullopt;
        target = withDefaultSuffix(*chosen, "xml");
    }
    try {
        writeFileAtomically(target, request.text);
    } catch (const FileWriteError&) {
        prompts.inform("Не удалось записать файл " + target.string(), "Ошибка", PromptIcon::Error);
        return std::nullopt;
    }
    // Must follow the write, since setFile() reads the file to recognise it as a revocation and to
    // build the URL preview.
    box.setFile(target.string());
    prompts.inform("ФАЙЛ ОТЗЫВА СФОРМИРОВАН.\r\n" + target.string() +
                       "\r\n\r\nДАЛЕЕ НЕОБХОДИМО:\r\nУКАЗАТЬ ПТО и НАЖАТЬ КНОПКУ  "
                       "\"ОТПРАВИТЬ в НАСТД\" !!!",
                   "Информация", PromptIcon::Information);
    return target;
}

}  // namespace kordon::journal
