// kordon-tool send FILE --pto CODE [--dt-guid G] --ini INI --provider-root ROOT
//     [--xsd FOLDER] [--no-structure-control]
//   Signs FILE and sends it to the gateway named by the settings file, as the
//   send box does; prints the request identifier. The container password
//   comes from KORDON_PIN.
// kordon-tool journal [--page N] [--limit N] [--reg-no X] [--app-no X]
//     [--guid G] [--id N] [--since YYYY-MM-DD] [--from YYYY-MM-DD --to
//     YYYY-MM-DD] [--xlsx FILE] --ini INI
//   Prints the journal rows of one list query, tab-separated; --xlsx writes
//   them as the journal's spreadsheet export instead (the grid's default
//   columns, titles in the first row).
// kordon-tool messages ID [--xml] [--render] --ini INI
//   Prints the message list of a request; --xml adds each notice's XML,
//   --render each notice's heading and rendered text.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <sstream>

#include "Command.h"
#include "base/DateText.h"
#include "base/IniFile.h"
#include "base/InstallDir.h"
#include "certificates/CertificateSelection.h"
#include "crypto/SoftwareProvider.h"
#include "documents/StructureControl.h"
#include "journal/JournalQueries.h"
#include "messages/MessageFetch.h"
#include "journal/Sending.h"
#include "journal/Workbook.h"
#include "messages/NoticeRenderer.h"
#include "settings/Settings.h"
#include "signature/SignedXmlComponent.h"
#include "signature/SigningRun.h"
#include "transport/GatewayClient.h"
#include "transport/HttpTransport.h"
#include "transport/TransportLog.h"
#include "ui/core/JournalExport.h"

namespace kordon::tool {
namespace {

namespace fs = std::filesystem;

// Messages go to stderr. The command line itself is the user's consent to
// send, so the send confirmation is answered Yes; every other question No.
class CommandPrompts final : public Prompts {
public:
  explicit CommandPrompts(std::ostream &err) : err_(err) {}
  PromptAnswer show(const PromptMessage &message) override {
    std::string text = message.text;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at))
      text.replace(at, 2, " ");
    err_ << (message.caption.empty() ? "" : message.caption + ": ") << text
         << "\n";
    if (message.buttons == PromptButtons::YesNo)
      return message.text == journal::kConfirmSendMessage ? PromptAnswer::Yes
                                                          : PromptAnswer::No;
    return PromptAnswer::Ok;
  }
  std::optional<std::string> askText(const std::string &,
                                     const std::string &prompt,
                                     const std::string &) override {
    err_ << prompt << " (not asked on the command line)\n";
    return std::nullopt;
  }
  std::optional<std::string> chooseOpenFile(const FileChoice &) override {
    return std::nullopt;
  }
  std::optional<std::string> chooseSaveFile(const FileChoice &) override {
    return std::nullopt;
  }
  std::optional<std::string> chooseFolder(const std::string &,
                                          const std::string &) override {
    return std::nullopt;
  }

private:
  std::ostream &err_;
};

class MemoryClipboard final : public Clipboard {
public:
  std::string text() const override { return text_; }
  void setText(const std::string &text) override { text_ = text; }
  void clear() override { text_.clear(); }

private:
  std::string text_;
};

// The gateway side of the program over a settings file.
struct Gateway {
  Gateway(const fs::path &ini, Prompts &prompts)
      : install(InstallDir::ofRunningProgram()),
        log(transport::TransportLog::fileOf(install), clock),
        http(log, prompts,
             transport::readTransportOptions(IniFile::load(ini),
                                             install.folder())),
        client(
            http,
            [this] {
              return transport::GatewayCredentials{settings.token,
                                                   settings.userId};
            },
            transport::GatewayHooks{nullptr, [this] { countdown.pause(); }}) {
    loadSettings(ini, SettingsEnvironment{}, form, settings);
    log.addSecret(settings.token);
  }
  SystemClock clock;
  InstallDir install;
  SettingsForm form;
  TSettings settings;
  transport::TransportLog log;
  transport::HttpTransport http;
  journal::RefreshCountdown countdown;
  transport::GatewayClient client;
};

fs::path componentPath(const InstallDir &install) {
  fs::path beside = signedXmlLibraryPath(install);
  std::error_code ignored;
  if (fs::exists(beside, ignored))
    return beside;
  return install.folder().parent_path() / "signedxml" / kSignedXmlLibraryName;
}

int runSend(const std::vector<std::string> &arguments, std::ostream &out,
            std::ostream &err) {
  std::vector<std::string> args = arguments;
  const std::string post = takeOption(args, "--pto");
  const std::string dtGuid = takeOption(args, "--dt-guid");
  const std::string ini = takeOption(args, "--ini");
  const std::string root = takeOption(args, "--provider-root");
  const std::string xsd = takeOption(args, "--xsd");
  const bool noStructureControl = takeFlag(args, "--no-structure-control");
  if (args.size() != 1 || ini.empty() || root.empty()) {
    err << "usage: kordon-tool send FILE --pto CODE [--dt-guid G] --ini INI "
           "--provider-root "
           "ROOT [--xsd FOLDER] [--no-structure-control]\n";
    return kExitUsage;
  }
  CommandPrompts prompts(err);
  MemoryClipboard clipboard;
  Gateway gateway(ini, prompts);

  crypto::SoftwareProvider provider{fs::path(root)};
  CertificateEnvironment certificates{provider, prompts, gateway.clock,
                                      nullptr};
  SigningCertificate certificate;
  if (!loadSigningCertificate(certificates, gateway.form, certificate))
    return kExitRefused;
  SigningRunSettings signing;
  signing.mode = gateway.form.signingMode == SigningMode::STBCrypt
                     ? SigningMode::STBCrypt
                     : SigningMode::Norim;
  signing.canonL = gateway.form.canonL;
  signing.structureControl = !noStructureControl;
  SigningRunEnvironment environment{
      prompts,
      clipboard,
      gateway.clock,
      gateway.install,
      provider,
      certificate,
      [&err](const std::string &line) { err << line << "\n"; },
      fs::path(root),
      componentPath(gateway.install),
      xsd.empty() ? schemaFolder(gateway.install) : fs::path(xsd),
      nullptr};

  journal::SendBox box(journal::SendEnvironment{
      prompts, clipboard, gateway.client, gateway.countdown,
      gateway.settings.webServiceUrl, gateway.settings.deleteSourcesAfterSend,
      true,
      [&](const std::string &file) {
        return signFromMainWindow(file, signing, environment);
      },
      nullptr,
      [] { return static_cast<const journal::JournalRecord *>(nullptr); }});
  box.state().customsPost = post;
  box.setFile(args[0]);
  box.state().linkedDeclaration = dtGuid;
  journal::SendResult result = box.post();
  if (result.outcome != journal::SendOutcome::Sent)
    return kExitRefused;
  out << result.requestId << "\n";
  return kExitOk;
}

std::optional<std::chrono::year_month_day> dateOption(const std::string &text,
                                                      std::ostream &err) {
  int y = 0;
  unsigned m = 0, d = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3) {
    err << "not a date (YYYY-MM-DD): " << text << "\n";
    return std::nullopt;
  }
  std::chrono::year_month_day day{std::chrono::year{y}, std::chrono::month{m},
                                  std::chrono::day{d}};
  if (!day.ok()) {
    err << "not a date: " << text << "\n";
    return std::nullopt;
  }
  return day;
}

void printRows(const journal::JournalTable &table, std::ostream &out) {
  out << "id\tstatus_id\tstatus_name\ttipdoc\tfile_guid\tremark\treg_no\tapp_"
         "no\tdate_of\t"
         "date_app\tpto_code\n";
  for (const auto &r : table.rows())
    out << r.id << "\t" << r.status_id << "\t" << r.status_name << "\t"
        << r.tipdoc << "\t" << r.file_guid << "\t" << r.remark << "\t"
        << r.reg_no << "\t" << r.app_no << "\t" << r.date_of << "\t"
        << r.date_app << "\t" << r.pto_code << "\n";
}

int runJournal(const std::vector<std::string> &arguments, std::ostream &out,
               std::ostream &err) {
  std::vector<std::string> args = arguments;
  const std::string ini = takeOption(args, "--ini");
  const std::string page = takeOption(args, "--page");
  const std::string limit = takeOption(args, "--limit");
  const std::string regNo = takeOption(args, "--reg-no");
  const std::string appNo = takeOption(args, "--app-no");
  const std::string guid = takeOption(args, "--guid");
  const std::string id = takeOption(args, "--id");
  const std::string since = takeOption(args, "--since");
  const std::string from = takeOption(args, "--from");
  const std::string to = takeOption(args, "--to");
  const std::string xlsx = takeOption(args, "--xlsx");
  if (!args.empty() || ini.empty()) {
    err << "usage: kordon-tool journal [--page N] [--limit N] [--reg-no X] "
           "[--app-no X] "
           "[--guid G] [--id N] [--since DATE] [--from DATE --to DATE] "
           "[--xlsx FILE] --ini INI\n";
    return kExitUsage;
  }
  CommandPrompts prompts(err);
  Gateway gateway(ini, prompts);
  messages::MessageFetch fetch(gateway.client, gateway.settings.webServiceUrl,
                              prompts);
  journal::JournalQueries queries(
      {prompts, gateway.clock, gateway.client, gateway.countdown,
       gateway.settings.webServiceUrl, fetch.lookup()},
      limit.empty() ? gateway.settings.pageSize : std::atoi(limit.c_str()));
  bool ok = false;
  auto &state = queries.state();
  if (!regNo.empty()) {
    state.searchRegNo = regNo;
    ok = queries.run(journal::QueryKind::RegistrationNumber);
  } else if (!appNo.empty()) {
    state.searchAppNo = appNo;
    ok = queries.run(journal::QueryKind::ReleaseNumber);
  } else if (!guid.empty()) {
    state.searchFileGuid = guid;
    ok = queries.run(journal::QueryKind::FileGuid);
  } else if (!id.empty()) {
    try {
      state.searchRequestId = std::stoll(id);
    } catch (const std::exception &) {
      err << journal::kRequestIdNotNumber << id << "\n";
      return kExitUsage;
    }
    ok = queries.run(journal::QueryKind::RequestId);
  } else if (!since.empty() || !from.empty()) {
    queries.dateFromBox = dateOption(since.empty() ? from : since, err);
    if (!queries.dateFromBox)
      return kExitUsage;
    if (!to.empty() && !(queries.dateToBox = dateOption(to, err)))
      return kExitUsage;
    queries.applyDateFilter();
    ok = !queries.lastQueryFailed() && queries.journal().isOpen();
  } else {
    const int pages = page.empty() ? 1 : std::atoi(page.c_str());
    if (pages < 1) {
      err << "--page must be 1 or more\n";
      return kExitUsage;
    }
    ok = queries.run(journal::QueryKind::BySendingDate);
    for (int p = 1; ok && p < pages; ++p) {
      queries.next();
      ok = !queries.lastQueryFailed() && queries.nextEnabled();
    }
  }
  if (!ok)
    return kExitRefused;
  err << queries.title() << "\n";
  if (!xlsx.empty()) {
    const fs::path target = ui::exportTarget(xlsx);
    try {
      ui::writeJournalWorkbook(target, queries.journal(),
                               ui::defaultExportColumns());
    } catch (const journal::WorkbookError &error) {
      err << journal::workbookFailureText(error.what()) << "\n";
      return kExitRefused;
    }
    out << target.string() << "\n";
    return kExitOk;
  }
  printRows(queries.journal(), out);
  return kExitOk;
}

int runMessages(const std::vector<std::string> &arguments, std::ostream &out,
                std::ostream &err) {
  std::vector<std::string> args = arguments;
  const std::string ini = takeOption(args, "--ini");
  const bool xml = takeFlag(args, "--xml");
  const bool render = takeFlag(args, "--render");
  if (args.size() != 1 || ini.empty() || args[0].empty() ||
      args[0].find_first_not_of("0123456789") != std::string::npos) {
    err << "usage: kordon-tool messages ID [--xml] [--render] --ini INI\n";
    return kExitUsage;
  }
  CommandPrompts prompts(err);
  Gateway gateway(ini, prompts);
  transport::GatewayUrls urls(gateway.settings.webServiceUrl);
  transport::HttpAnswer answer = gateway.client.sendGatewayRequest(
      urls.files(args[0]), transport::GatewayRequestKind::Get);
  if (answer.ResultCode != 200) {
    err << transport::gatewayAnswerMessage(std::to_string(answer.ResultCode),
                                           answer.HTTP_DocumentCoding)
        << "\n";
    return kExitRefused;
  }
  auto rows = messages::readFilesList(answer.HTTP_DocumentCoding, prompts);
  out << "ln_id\tdate_of\tln_type\tln_type_name\n";
  for (const auto &row : rows)
    out << row.ln_id << "\t" << formatGatewayDate(row.date_of) << "\t"
        << row.ln_type << "\t" << messages::messageTypeName(row.ln_type) << "\n";
  if (xml || render) {
    for (const auto &row : rows) {
      if (row.ln_type == "0")
        continue;
      const std::string body =
          gateway.client
              .sendGatewayRequest(urls.file(row.ln_id),
                                  transport::GatewayRequestKind::Get)
              .HTTP_DocumentCoding;
      out << "\n--- " << row.ln_id << " (" << row.ln_type << ")\n";
      if (xml)
        out << body << "\n";
      if (render) {
        const messages::RenderedNotice notice =
            messages::renderNotice(row.ln_type, body);
        if (!notice.error.empty()) {
          err << notice.error << "\n";
          continue;
        }
        std::string text = notice.text;
        for (std::size_t at = text.find("\r\n"); at != std::string::npos;
             at = text.find("\r\n", at))
          text.replace(at, 2, "\n");
        out << notice.heading << "\n" << text << "\n";
        for (const auto &cells : notice.grid.rows) {
          for (std::size_t i = 0; i < cells.size(); ++i)
            out << (i ? "\t" : "  ") << cells[i];
          out << "\n";
        }
      }
    }
  }
  return kExitOk;
}

const CommandRegistration sendRegistration{
    {"send",
     "send FILE --pto CODE [--dt-guid G] --ini INI --provider-root ROOT [--xsd "
     "FOLDER] "
     "[--no-structure-control]",
     runSend}};
const CommandRegistration journalRegistration{
    {"journal",
     "journal [--page N] [--limit N] [--reg-no X] [--app-no X] [--guid G] "
     "[--id N] "
     "[--since DATE] [--from DATE --to DATE] [--xlsx FILE] --ini INI",
     runJournal}};
const CommandRegistration messagesRegistration{
    {"messages", "messages ID [--xml] [--render] --ini INI", runMessages}};

} // namespace
} // namespace kordon::tool
