/*
 * Takes the program through its start and its close: options, required files, the daily update
 * check, the certificate and tunnel warnings, the credentials and the first work in the journal.
 * The steps share a StartupContext, which gives them the windows, the prompts, the clock and the
 * settings. The settings file also holds the dates of the last update check and the last expiry
 * notice, which is how these keep to once a day. A step that fails mostly tells the user or is
 * passed over; an early return leaves the remaining steps undone.
 */
#include "ui/app/core/StartupSequence.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/Clock.h"
#include "base/DateText.h"
#include "base/IniFile.h"
#include "base/OwnerFiles.h"
#include "base/Prompts.h"
#include "base/StreamRead.h"
#include "settings/Settings.h"

namespace kordon::ui {

namespace {

constexpr std::string_view kWarning = "Предупреждение";

// Changes only A to Z, whatever the locale, so the bytes of Cyrillic UTF-8 text pass through
// untouched.
std::string lowerAscii(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return lowered;
}

// Reads up to the first null byte. The arguments in a process's "cmdline" are separated by nulls,
// so of that file only the program's own path comes back. A file that cannot be opened gives an
// empty text.
std::string readSmallFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    std::getline(in, text, '\0');
    return text;
}

std::string trimmed(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    // Text made up of blanks alone ends here; the length below would otherwise be reckoned from
    // npos.
    if (begin == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace

StartupOptions readStartupOptions(const InstallDir& installDir) {
    StartupOptions options;
    // Set before the settings file is looked at, so the early return for a missing file carries
    // the folder too.
    options.updateFolder = installDir.stateFolder() / "Norim";
    try {
        std::error_code error;
        if (!std::filesystem::exists(installDir.settingsFile(), error))
            return options;
        IniFile file = IniFile::load(installDir.settingsFile());
        options.updateFileUrl = file.readString("Kordon", "UPDATE_FILE_URL", options.updateFileUrl);
        options.productionHost =
            file.readString("Kordon", "PRODUCTION_HOST", options.productionHost);
    } catch (const IniError&) {
        // The settings dialog reports an unreadable file; the defaults stand.
    }
    return options;
}

// Stops at the first missing file, so the user gets one message and not a series. A file whose
// state cannot be read counts as missing, and an empty list passes.
bool checkRequiredFiles(const std::vector<std::filesystem::path>& requiredFiles, Prompts& prompts) {
    for (const auto& file : requiredFiles) {
        std::error_code error;
        if (std::filesystem::exists(file, error))
            continue;
        prompts.inform("Отсутствует файл " + file.string() +
                           "\r\nОбновите программу с сайта разработчика "
                           "https://kordon-soft.by\r\nРаздел \"Обновление\"",
                       "Внимание", PromptIcon::Warning, true);
        return false;
    }
    return true;
}

// Looks through a folder laid out like Linux's /proc, where each process has a subfolder named by
// its number. Names are compared without regard to ASCII letter case, and a folder that cannot be
// opened counts as "not running".
bool processIsRunning(const std::filesystem::path& processFolder, std::string_view imageName) {
    const std::string wanted = lowerAscii(imageName);
    std::error_code error;
    std::filesystem::directory_iterator entries(processFolder, error);
    if (error)
        return false;
    for (const auto& entry : entries) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(),
                                        [](unsigned char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::string comm = trimmed(readSmallFile(entry.path() / "comm"));
        if (lowerAscii(comm) == wanted)
            return true;
        // Linux cuts "comm" to 15 characters, so a longer program name can only be matched through
        // the command line.
        std::string commandLine = readSmallFile(entry.path() / "cmdline");
        std::string first = commandLine.substr(0, commandLine.find('\0'));
        // Either kind of slash ends the folder part: "C:\bin\tool.exe" and "/opt/bin/tool.exe"
        // both give "tool.exe".
        size_t slash = first.find_last_of("/\\");
        std::string name = slash == std::string::npos ? first : first.substr(slash + 1);
        if (!name.empty() && lowerAscii(name) == wanted)
            return true;
    }
    return false;
}

namespace {

// Splits "1.0.12" into its numbers; nullopt when any part is not a number.
std::optional<std::vector<unsigned long long>> versionNumbers(std::string_view text) {
    std::vector<unsigned long long> numbers;
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        std::string_view part =
            text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // Eighteen digits always fit an unsigned long long, so std::stoull below cannot overflow.
        // An empty part, as in "1..2" or an empty text, makes the whole version unreadable.
        if (part.empty() || part.size() > 18 ||
            !std::all_of(part.begin(), part.end(),
                         [](unsigned char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        numbers.push_back(std::stoull(std::string(part)));
        if (dot == std::string_view::npos)
            return numbers;
        start = dot + 1;
    }
}

// Stores today as the date of the last check and writes the user's switch back as it was read. A
// failure is swallowed, so the check may then run again at the next start.
void markUpdateChecked(StartupContext& context, bool checkUpdate,
                       std::chrono::year_month_day today) {
    try {
        settings::saveUpdateCheck(context.installDir.settingsFile(), checkUpdate, today);
    } catch (const std::exception&) {
        // A settings file that cannot be written is reported when it is saved.
    }
}

}  // namespace

// The version is what stands before the comma of the first line, while the notice runs from that
// comma to the end of the whole text. "1.0.13,News" followed by a line "More" gives "1.0.13" and a
// notice of both lines. No comma in the first line, or nothing before it, gives no result.
std::optional<VersionFile> readVersionFile(std::string_view text) {
    std::string_view firstLine = text.substr(0, text.find_first_of("\r\n"));
    size_t comma = firstLine.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    VersionFile file{trimmed(firstLine.substr(0, comma)), trimmed(text.substr(comma + 1))};
    if (file.newest.empty())
        return std::nullopt;
    return file;
}

bool isNewerVersion(std::string_view offered, std::string_view own) {
    auto offeredNumbers = versionNumbers(offered);
    auto ownNumbers = versionNumbers(own);
    // When either side is not purely numeric, both are compared as plain text, where "1.0.9" would
    // rank above "1.0.12"; the numeric way below ranks them the other way round.
    if (!offeredNumbers || !ownNumbers)
        return offered > own;
    // The shorter version is filled up with zeros, so "1.0" and "1.0.0" are equal and neither is
    // newer.
    const size_t parts = std::max(offeredNumbers->size(), ownNumbers->size());
    offeredNumbers->resize(parts, 0);
    ownNumbers->resize(parts, 0);
    return *offeredNumbers > *ownNumbers;
}

// A port of zero or less becomes an empty text, not "0".
transport::TProxy downloadProxy(const settings::TProxySettings& proxy) {
    return {proxy.Server, proxy.Port > 0 ? std::to_string(proxy.Port) : std::string(),
            proxy.Username, proxy.Password};
}

// The download goes to a file and the text is read back from it. Only status 200 without a message
// counts, so an error page saved at the destination is not taken for a version file.
std::optional<std::string> fetchVersionFile(transport::DownloadTransport& download,
                                            const std::string& url, const transport::TProxy& proxy,
                                            const std::filesystem::path& destination) {
    const transport::THttpsResult result = download.HTTPS_GetPageToFile(url, proxy, destination);
    if (!result.Ok || result.ResultCode != 200 || !result.Mess.empty())
        return std::nullopt;
    std::ifstream in(destination, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text = readAll(in);
    if (in.bad())
        return std::nullopt;
    return text;
}

// Says the warning at most once a day as long as the date can be stored. The date is written after
// the message, so a start that ends before the message is shown does not use up the day's notice.
void sayCertificateExpiry(StartupContext& context) {
    const std::optional<std::string> warning = context.windows.certificateExpiryWarning();
    if (!warning)
        return;
    const auto today = context.clock.today();
    const std::filesystem::path file = context.installDir.settingsFile();
    try {
        if (settings::readExpiryNoticeDate(file) == shortDateText(today))
            return;
    } catch (const std::exception&) {
        // An unreadable file: said now, and again at the next start.
    }
    context.prompts.inform(*warning, "Внимание", PromptIcon::Warning);
    try {
        settings::saveExpiryNoticeDate(file, today);
    } catch (const std::exception&) {
        // A settings file that cannot be written is reported when it is saved.
    }
}

// An empty result lets the start go on; a number is the exit code with which the program is to
// end.
std::optional<int> runUpdateCheck(StartupContext& context,
                                  const settings::KordonSectionSettings& section) {
    if (!section.checkUpdate)
        return std::nullopt;
    const auto today = context.clock.today();
    auto lastCheck = parseShortDate(section.lastUpdateCheck);
    // A stored date that cannot be parsed, is today or lies in the future means no check;
    // yesterday's date or an older one lets it run.
    if (!lastCheck || std::chrono::sys_days(*lastCheck) >= std::chrono::sys_days(today))
        return std::nullopt;

    // The folder is the program's own: made when missing (its owner's
    // alone), reported only when it cannot be made. Either way the check is
    // done for today.
    const auto& folder = context.options.updateFolder;
    std::error_code error;
    (void)makeOwnerFolders(folder);
    // What is on the disk decides, not what makeOwnerFolders returned; a plain file of that name
    // fails here as well.
    if (!std::filesystem::is_directory(folder, error)) {
        markUpdateChecked(context, section.checkUpdate, today);
        context.prompts.inform(folder.string(), "Не найдена папка", PromptIcon::Error);
        return std::nullopt;
    }
    std::optional<std::string> text;
    try {
        text = context.windows.fetchUpdateFile(context.options.updateFileUrl, folder / "hist.txt");
    } catch (const std::exception&) {
        // A failed fetch is a check without news.
    }
    // Only a check that got its answer counts for today: after a failed
    // fetch the next start asks again.
    if (!text)
        return std::nullopt;
    // Stored before the question is put, so a user who chooses to end the program is not asked
    // again at the next start on the same day.
    markUpdateChecked(context, section.checkUpdate, today);
    try {
        auto offer = readVersionFile(*text);
        if (!offer || !isNewerVersion(offer->newest, context.options.programVersion))
            return std::nullopt;
        bool goOn =
            context.prompts.confirm(Question::ContinueWithoutUpdate,
                                    offer->notice +
                                        "\r\nРекомендуется обновить программное обеспечение!"
                                        "\r\nПродолжить выполнение программы?",
                                    std::string(kWarning), PromptIcon::Warning);
        if (!goOn)
            return 1;
    } catch (const std::exception&) {
        // A failed update check never stops the program.
    }
    return std::nullopt;
}

StartupOutcome runMainWindowShow(StartupContext& context) {
    StartupOutcome outcome;
    auto& windows = context.windows;
    // No spreadsheet program is probed: the journal's export writes its
    // workbook itself, always in the modern format, on any machine.
    windows.clearClipboard();
    // The main window keeps no side panel of a parse trace: nothing to narrow.

    settings::KordonSectionSettings section;
    try {
        section =
            settings::readKordonSection(context.installDir.settingsFile(), context.clock.today());
    } catch (const IniError&) {
        // With today as the last check, runUpdateCheck finds nothing due, so an unreadable
        // settings file does not lead to a download.
        section.lastUpdateCheck = shortDateText(context.clock.today());
    }
    windows.showKordonSection(section);
    // Comes before the signing window and the journal are touched, so ending here leaves nothing
    // of them to undo.
    if (auto exitCode = runUpdateCheck(context, section)) {
        outcome.exitCode = exitCode;
        return outcome;
    }

    windows.prepareSigningWindow();
    windows.copyStatusPanels();
    sayCertificateExpiry(context);

    auto& settings = context.settings;
    if (settings.IdCardMode && context.form.attributeCertificateFile.empty())
        context.prompts.inform("НЕ УАЗАН АТРИБУТНЫЙ СЕРТИФИКАТ К ID-КАРТЕ !", "Ошибка",
                               PromptIcon::Error);

    windows.setPageSize(settings.pageSize);
    windows.showBaseAddress("URL : " + settings.webServiceUrl);
    windows.handOverAddresses(settings.webServiceUrl, settings.localServiceUrl);

    // The tunnel matters only when the web service address contains the production host. With
    // another address, or no host set, the check counts as passed and no process is looked for.
    outcome.tunnelCheckPassed = true;
    if (!context.options.productionHost.empty() &&
        settings.webServiceUrl.find(context.options.productionHost) != std::string::npos) {
        outcome.tunnelCheckPassed =
            processIsRunning(context.options.processFolder, context.options.tunnelProcessName);
        if (!outcome.tunnelCheckPassed)
            context.prompts.inform("Программа \"GSecTLS.exe на ПК  не запущена!",
                                   std::string(kWarning), PromptIcon::Warning);
    }

    // The caller's values replace the stored ones before the checks below, so those judge the pair
    // this run will use; an empty one from the caller is reported as missing too.
    if (context.commandLineCredentials) {
        settings.userId = context.commandLineCredentials->first;
        settings.token = context.commandLineCredentials->second;
    }

    // The three checks go one at a time, and the first gap ends the sequence with
    // credentialsPresent still false: no page is fetched and no command line is acted on.
    if (settings.userId.empty()) {
        context.prompts.inform(
            "Укажите \"ИДЕНТИФИКАЦИОННЫЙ НОМЕР ПОЛЬЗОВАТЕЛЯ\"\r\n\r\n(раздел "
            "\"Настройка->Параметры->...",
            std::string(kWarning), PromptIcon::Information);
        return outcome;
    }
    if (settings.token.empty()) {
        context.prompts.inform(
            "Укажите \"ТОКЕН АВТОРИЗАЦИИ\"\r\n\r\n(раздел \"Настройка->Параметры->...",
            std::string(kWarning), PromptIcon::Information);
        return outcome;
    }
    // Work with an ID card needs no certificate serial number here.
    if (context.form.serialNumber.empty() && !settings.IdCardMode) {
        context.prompts.inform(
            "Укажите СЕРИЙНЫЙ НОМЕР СЕРТИФИКАТА\r\n\r\n(раздел \"Настройка->Параметры->...\")",
            "Ошибка", PromptIcon::Error);
        return outcome;
    }
    outcome.credentialsPresent = true;

    windows.resetRefreshCountdown(outcome.tunnelCheckPassed);
    // Without parameters the journal is filled and watched for updates; the first page is left out
    // when the tunnel is down, though layout and watcher are still set up. With parameters the
    // command line alone decides what happens.
    if (!context.hasCommandLineParameters) {
        if (outcome.tunnelCheckPassed)
            windows.fetchFirstPage();
        windows.restoreJournalLayout();
        windows.switchUpdateWatcherOn();
    } else {
        windows.actOnCommandLine();
    }
    windows.focusJournalGrid();
    return outcome;
}

// Gives 0 on every path: a failed save is told to the user but does not hold up the close.
int closeMainWindow(const InstallDir& installDir, settings::SettingsForm& form,
                    const settings::KordonSectionSettings& section,
                    const std::string& pageSizeBoxText, Prompts& prompts,
                    const CommandLine& commandLine) {
    if (!commandLine.savesSettingsOnClose())
        return 0;
    // The page size box of the main window is taken over into the form first, so that the save
    // below writes its current text.
    form.limitText = pageSizeBoxText;
    try {
        settings::saveSettings(installDir.settingsFile(), form, section);
    } catch (const std::exception& error) {
        prompts.inform(std::string("Настройки не сохранены: ") + error.what(), "Ошибка",
                       PromptIcon::Error);
    }
    return 0;
}

}  // namespace kordon::ui
