#pragma once
// The command line through which the other programs of the suite drive the
// program: the number of parameters selects the form (open the settings,
// look a document up and answer through the clipboard, sign and exit, sign
// and send and exit, the long forms with a second settings file). This is
// the reading of the forms; the windows act on what it says.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/DocumentKind.h"
#include "journal/JournalQueries.h"
#include "settings/Settings.h"
#include "transport/JournalRecord.h"

namespace kordon::ui {

enum class CommandLineForm {
    Interactive,    // no parameters
    Settings,       // one parameter: "SETTINGS" opens the settings dialog, any other word ends
    Lookup,         // 2, 5 and 19: a document looked up in the journal
    SignAndExit,    // 3: kind, folder, file name
    Send,           // 4: kind, folder, file name, customs post
    LongSigning,    // 13 to 17: the long signing form with a settings file
    LongSending,    // 18 and 20: the long sending form
    KindAndFolder,  // 6 to 12 (and more than 20): only the kind and the input folder
};

// Parameter 18 of the long forms given as "-": the gateway token comes from
// this environment variable instead of the process list.
inline constexpr std::string_view kTokenFromEnvironment = "-";
inline constexpr const char* kTokenVariable = "KORDON_TOKEN";
inline constexpr const char* kTokenVariableUnset =
    "Параметр 18 равен \"-\", но переменная окружения KORDON_TOKEN не задана: нет токена для "
    "обращения к веб-сервису";

// The lookup's NAME=VALUE, read as the suite writes it.
struct LookupKey {
    std::string name;   // upper-cased: "RQ_ID", "REG_NO", "APP_NO", "GUID_NO" or anything else
    std::string value;  // upper-cased as well
    std::optional<journal::QueryKind> query;  // none for a name the lookup does not know
    bool answerRun = false;                   // a "#" was present
};

// The key upper-cased as a whole; everything from the first "#" on is cut
// off (and makes an answer run); NAME is what stands before the first "=".
LookupKey readLookupKey(std::string_view key);

// What a lookup puts on the clipboard before the process ends.
enum class LookupAnswer {
    None,           // the window stays open showing the result
    Numbers,        // reg_no#app_no[#dd.mm.yyyy]
    ReleaseNumber,  // app_no
};

// The answer text from the journal's first row; an empty journal (no row)
// gives an empty answer.
std::string lookupAnswerText(LookupAnswer answer, const transport::JournalRecord* firstRow);

// What the settings file of parameter 12 sets for the long forms.
struct LongFormSettings {
    // None when the file marks no mode: the mode menu keeps its choice.
    std::optional<settings::SigningMode> signingMode;
    bool canonL = true;
    bool skin = true;
    settings::TProxySettings proxy;
};
// A missing file gives every default; an unreadable one throws IniError.
LongFormSettings readLongFormSettings(const std::filesystem::path& file);

// The program's own option that pictures the windows into a folder; it is no
// parameter of the suite.
inline constexpr std::string_view kScreenshotsOption = "--screenshots";
inline constexpr std::string_view kScreenshotDocumentsOption = "--screenshot-documents";

// What the program's arguments hold: the suite's parameters (every argument
// after the program's name, but for "--screenshots DIR"), counted as they
// were given, and the pictures' folder.
struct ProgramArguments {
    std::vector<std::string> suiteParameters;
    std::string screenshotsFolder;  // empty without "--screenshots DIR"
    // "--screenshot-documents FOLDER", with "--screenshots": the customs
    // documents the pictures show the windows at work on.
    std::string screenshotDocuments;
};
// `arguments` are the program's as main() received them, the program's name
// first. The suite's callers pass their parameters by position, so a
// parameter that reads like one of Qt's own options ("-reverse", "-style",
// "-platform") is a parameter like any other.
ProgramArguments readProgramArguments(const std::vector<std::string>& arguments);

// The arguments main() received, kept before Qt is handed any (Qt takes out
// the ones it reads as its own options); nothing until they are kept.
void keepProgramArguments(std::vector<std::string> arguments);
const std::vector<std::string>& programArguments();

class CommandLine {
public:
    CommandLine() = default;
    explicit CommandLine(std::vector<std::string> parameters);

    int count() const { return static_cast<int>(parameters_.size()); }
    bool empty() const { return parameters_.empty(); }
    // Parameter `number` (1-based); empty when there is no such parameter.
    const std::string& parameter(int number) const;
    CommandLineForm form() const { return form_; }

    // The signing window signs unseen: 1, 3 or more than 12 parameters.
    bool shrinksSigningWindow() const;
    // The first mapping, at the signing window's creation: "CD", "DTT" and
    // "DT" after upper-casing; anything else (and no parameter) gives 14.
    documents::DocumentKind firstKind() const;
    // The definitive mapping, case-sensitive (2 or more parameters; else 14).
    documents::DocumentKind kind() const;
    // Parameter 2 with two or more parameters: the input folder.
    std::optional<std::string> inputFolder() const;

    // One parameter: whether it is "SETTINGS" in any letter case.
    bool opensSettings() const;
    // The file the signing window signs: folder and file name (3), parameter 2
    // (13 and more). The main window's file of the sending forms likewise.
    std::filesystem::path file() const;
    // 3 and 13 to 17 under another executable's name: sign, then end.
    bool signsAndExits(bool isKordonExecutable) const;
    // 4, 18 and 20 sending a document that is not a ДТС (no "DTC" in parameter 1).
    bool sendsAndExits() const;
    // 4, 18 and 20 with "DTC" in parameter 1: the user picks the linked declaration.
    bool sendsValueDeclaration() const;
    // The customs post of the sending forms: parameter 4, or 15 of the long form.
    std::string customsPost() const;

    // The long forms (13 and more, up to 20): certificate and settings file.
    bool isLong() const;
    std::string certificateSerial() const { return parameter(3); }
    std::string certificateIssuer() const { return parameter(4); }
    std::string portalAddress() const { return parameter(5); }
    std::filesystem::path settingsFile() const { return parameter(12); }
    // 18, 19 and 20: user id (14) and token (18; from KORDON_TOKEN when it is "-").
    bool carriesCredentials() const;
    std::string userId() const { return parameter(14); }
    std::string token(const char* environmentToken) const;
    // Parameter 18 is "-" and the environment gives no token: the run cannot
    // reach the gateway as the caller meant it to, and must not go on with
    // an empty token.
    bool lacksToken(const char* environmentToken) const;
    // Closing the main window saves the settings, except after a long form:
    // its certificate, address, user id and token are the caller's for this
    // run and never become the user's own settings.
    bool savesSettingsOnClose() const { return !isLong(); }
    // 18 and 20.
    bool deleteSourcesAfterSend() const { return parameter(16) == "1"; }
    std::string pageSize() const { return parameter(17); }
    // 20 only.
    std::optional<std::string> attributeCertificateFile() const;

    // The lookup key: parameter 2 (2 and 5) or 19 (19).
    std::optional<LookupKey> lookupKey() const;
    // The user id of the 5-parameter lookup (parameter 3).
    std::optional<std::string> lookupUserId() const;
    // What the lookup answers: an answer run, or the selector of parameter 15
    // (19 parameters, compared exactly).
    LookupAnswer lookupAnswer() const;

    // Whether the form ends the process without the user seeing the main
    // window (as long as the start-up checks let it act).
    bool endsUnseen(bool isKordonExecutable) const;

    // One line for the standard error that says what was read: the count,
    // the form and the kind; never a parameter's value.
    std::string describe(bool isKordonExecutable) const;

private:
    std::vector<std::string> parameters_;
    CommandLineForm form_ = CommandLineForm::Interactive;
};

}  // namespace kordon::ui
