/*
 * Interprets the program's positional parameters, whose number alone selects the form of the call.
 * CommandLine fixes that form when constructed, and its methods then read parameters by their
 * position within it, so one position can mean different things in different forms.
 * readProgramArguments() first separates the screenshot options from the rest, because any extra
 * word would change the count. The file also reads the settings for the long form and keeps the
 * raw arguments for the whole process.
 */
#include "ui/app/core/CommandLine.h"

#include "base/DateText.h"
#include "base/IniFile.h"
#include "base/TextCase.h"

namespace kordon::ui {

namespace {

// parameter() returns a reference, so a missing parameter needs an object that outlives the call.
const std::string kNoParameter;

// The counts are not contiguous: 19 is a lookup although its neighbours 18 and 20 send. Counts
// from 6 to 12 and above 20 fall to KindAndFolder.
CommandLineForm formOfCount(int count) {
    switch (count) {
        case 0:
            return CommandLineForm::Interactive;
        case 1:
            return CommandLineForm::Settings;
        case 2:
        case 5:
        case 19:
            return CommandLineForm::Lookup;
        case 3:
            return CommandLineForm::SignAndExit;
        case 4:
            return CommandLineForm::Send;
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
            return CommandLineForm::LongSigning;
        case 18:
        case 20:
            return CommandLineForm::LongSending;
        default:
            return CommandLineForm::KindAndFolder;
    }
}

std::string_view formName(CommandLineForm form) {
    switch (form) {
        case CommandLineForm::Interactive:
            return "interactive";
        case CommandLineForm::Settings:
            return "settings";
        case CommandLineForm::Lookup:
            return "lookup";
        case CommandLineForm::SignAndExit:
            return "sign";
        case CommandLineForm::Send:
            return "send";
        case CommandLineForm::LongSigning:
            return "long sign";
        case CommandLineForm::LongSending:
            return "long send";
        case CommandLineForm::KindAndFolder:
            return "kind and folder";
    }
    return "";
}

struct LookupName {
    std::string_view name;
    journal::QueryKind query;
};
constexpr LookupName kLookupNames[] = {
    {"RQ_ID", journal::QueryKind::RequestId},
    {"REG_NO", journal::QueryKind::RegistrationNumber},
    {"APP_NO", journal::QueryKind::ReleaseNumber},
    {"GUID_NO", journal::QueryKind::FileGuid},
};

// The mode keys in the order the menu takes them: the last one marked wins.
struct ModeKey {
    std::string_view key;
    bool fallback;
    settings::SigningMode mode;
};
// Only the first falls back to true, so a file with none of these keys gives Norim. With both
// SignatureNorim and SignatureID_Card on, the later row wins and the mode is IdCard.
constexpr ModeKey kModeKeys[] = {
    {"SignatureNorim", true, settings::SigningMode::Norim},
    {"SignatureSTBCrypt", false, settings::SigningMode::STBCrypt},
    {"SignatureNTClient", false, settings::SigningMode::NTClient},
    {"SignatureID_Card", false, settings::SigningMode::IdCard},
};

}  // namespace

// "reg_no=12a#" becomes "REG_NO=12A#"; the '#' and all after it are cut and set answerRun, leaving
// the name "REG_NO" and the value "12A". The value is upper-cased along with the name.
LookupKey readLookupKey(std::string_view key) {
    LookupKey read;
    std::string text = toUpperText(key);
    if (const std::size_t hash = text.find('#'); hash != std::string::npos) {
        text.erase(hash);
        read.answerRun = true;
    }
    const std::size_t equals = text.find('=');
    // Without '=' the whole text is the name, since substr() accepts npos as its length.
    read.name = text.substr(0, equals);
    if (equals != std::string::npos)
        read.value = text.substr(equals + 1);
    // An unknown name leaves query as LookupKey initialises it.
    for (const LookupName& known : kLookupNames) {
        if (read.name == known.name)
            read.query = known.query;
    }
    return read;
}

std::string lookupAnswerText(LookupAnswer answer, const transport::JournalRecord* firstRow) {
    if (firstRow == nullptr || answer == LookupAnswer::None)
        return {};
    if (answer == LookupAnswer::ReleaseNumber)
        return firstRow->app_no;
    // The '#' between the numbers stays even when one is empty, so a reader can split by position;
    // the date is a third part only when there is one.
    std::string text = firstRow->reg_no + "#" + firstRow->app_no;
    if (!firstRow->date_app.empty())
        text += "#" + formatGatewayDate(firstRow->date_app).substr(0, 10);
    return text;
}

LongFormSettings readLongFormSettings(const std::filesystem::path& file) {
    const IniFile ini = IniFile::load(file);
    LongFormSettings read;
    for (const ModeKey& mode : kModeKeys) {
        if (ini.readBool("Sign", mode.key, mode.fallback))
            read.signingMode = mode.mode;
    }
    read.canonL = ini.readBool("Sign", "CanonL", true);
    read.skin = ini.readBool("Sign", "Skin", true);
    read.proxy.Server = ini.readString("PROXY", "Server", "");
    read.proxy.Port = ini.readInteger("PROXY", "Port", 0);
    read.proxy.Username = ini.readString("PROXY", "Username", "");
    read.proxy.Password = ini.readString("PROXY", "Password", "");
    return read;
}

// count() must already see the moved parameters here, so parameters_ has to be declared before
// form_.
CommandLine::CommandLine(std::vector<std::string> parameters)
    : parameters_(std::move(parameters)), form_(formOfCount(count())) {}

// Numbers start at 1. One out of range gives an empty string, which lets callers ask for positions
// their form may lack.
const std::string& CommandLine::parameter(int number) const {
    if (number < 1 || number > count())
        return kNoParameter;
    return parameters_[static_cast<std::size_t>(number - 1)];
}

bool CommandLine::shrinksSigningWindow() const {
    return count() == 1 || count() == 3 || count() > 12;
}

// Unlike kind(), this also works with a single parameter, but it accepts just these three words.
documents::DocumentKind CommandLine::firstKind() const {
    const std::string word = toUpperText(parameter(1));
    if (word == "CD" || word == "DTT" || word == "DT")
        return documents::kindFromCommandLineName(word);
    return documents::DocumentKind::NotRecognised;
}

documents::DocumentKind CommandLine::kind() const {
    // A lone parameter belongs to the Settings form and names no kind.
    if (count() < 2)
        return documents::DocumentKind::NotRecognised;
    return documents::kindFromCommandLineName(parameter(1));
}

std::optional<std::string> CommandLine::inputFolder() const {
    if (count() < 2)
        return std::nullopt;
    return parameter(2);
}

bool CommandLine::opensSettings() const {
    return form_ == CommandLineForm::Settings && toUpperText(parameter(1)) == "SETTINGS";
}

std::filesystem::path CommandLine::file() const {
    if (form_ == CommandLineForm::SignAndExit || form_ == CommandLineForm::Send) {
        // The suite joins them with a backslash; here the folder's own
        // separator joins them.
        return std::filesystem::path(parameter(2)) / parameter(3);
    }
    // Here parameter 2 is the whole path, not a folder. A lookup of 19 parameters is long as well
    // and gets its path this way.
    if (isLong())
        return parameter(2);
    return {};
}

bool CommandLine::signsAndExits(bool isKordonExecutable) const {
    return !isKordonExecutable &&
           (form_ == CommandLineForm::SignAndExit || form_ == CommandLineForm::LongSigning);
}

// The case-sensitive "DTC" anywhere in parameter 1 divides the sending forms between this method
// and sendsValueDeclaration(), so exactly one of them is true for such a call.
bool CommandLine::sendsAndExits() const {
    return (form_ == CommandLineForm::Send || form_ == CommandLineForm::LongSending) &&
           parameter(1).find("DTC") == std::string::npos;
}

bool CommandLine::sendsValueDeclaration() const {
    return (form_ == CommandLineForm::Send || form_ == CommandLineForm::LongSending) &&
           parameter(1).find("DTC") != std::string::npos;
}

std::string CommandLine::customsPost() const {
    if (form_ == CommandLineForm::Send)
        return parameter(4);
    // Position 15 is the post only in this form; with 19 parameters lookupAnswer() reads the kind
    // of answer from it.
    if (form_ == CommandLineForm::LongSending)
        return parameter(15);
    return {};
}

// Goes by count, not by form_, and so takes in the lookup of 19 parameters.
bool CommandLine::isLong() const {
    return count() >= 13 && count() <= 20;
}

bool CommandLine::carriesCredentials() const {
    return count() >= 18 && count() <= 20;
}

// Parameter 18 is either the token itself or the marker that sends the reader to the environment;
// an unset variable gives an empty token.
std::string CommandLine::token(const char* environmentToken) const {
    const std::string& given = parameter(18);
    if (given == kTokenFromEnvironment)
        return environmentToken != nullptr ? std::string(environmentToken) : std::string();
    return given;
}

bool CommandLine::lacksToken(const char* environmentToken) const {
    // An unset variable and an empty one count the same, but only when the marker asks for the
    // environment.
    return carriesCredentials() && parameter(18) == kTokenFromEnvironment &&
           (environmentToken == nullptr || *environmentToken == '\0');
}

std::optional<std::string> CommandLine::attributeCertificateFile() const {
    if (count() != 20)
        return std::nullopt;
    return parameter(20);
}

std::optional<LookupKey> CommandLine::lookupKey() const {
    if (form_ != CommandLineForm::Lookup)
        return std::nullopt;
    // The key is the last parameter of the 19-parameter form and the second one with 2 or 5.
    return readLookupKey(parameter(count() == 19 ? 19 : 2));
}

std::optional<std::string> CommandLine::lookupUserId() const {
    if (count() != 5)
        return std::nullopt;
    return parameter(3);
}

LookupAnswer CommandLine::lookupAnswer() const {
    const std::optional<LookupKey> key = lookupKey();
    if (!key)
        return LookupAnswer::None;
    // A '#' in the key takes precedence over parameter 15, so with "app_no" there the answer is
    // still Numbers.
    if (key->answerRun || (count() == 19 && parameter(15) == "reg_no"))
        return LookupAnswer::Numbers;
    if (count() == 19 && parameter(15) == "app_no")
        return LookupAnswer::ReleaseNumber;
    return LookupAnswer::None;
}

// A lookup ends unseen only when it has an answer to give; a plain one, such as two parameters
// without '#', keeps the program open.
bool CommandLine::endsUnseen(bool isKordonExecutable) const {
    switch (form_) {
        case CommandLineForm::Settings:
            return true;
        case CommandLineForm::SignAndExit:
        case CommandLineForm::LongSigning:
            return signsAndExits(isKordonExecutable);
        case CommandLineForm::Send:
        case CommandLineForm::LongSending:
            return sendsAndExits();
        case CommandLineForm::Lookup:
            return lookupAnswer() != LookupAnswer::None;
        default:
            return false;
    }
}

ProgramArguments readProgramArguments(const std::vector<std::string>& arguments) {
    ProgramArguments read;
    bool screenshotsSeen = false;
    // Starts at 1 because the first argument is the program's own name.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == kScreenshotsOption) {
            // The first folder given is kept, whereas for the documents option below the last one
            // is.
            if (i + 1 < arguments.size() && !screenshotsSeen)
                read.screenshotsFolder = arguments[i + 1];
            screenshotsSeen = true;
            // Steps over the option's value: "prog --screenshots out CD in" leaves "CD" and "in"
            // as suite parameters, a count of 2.
            ++i;
            continue;
        }
        if (arguments[i] == kScreenshotDocumentsOption) {
            if (i + 1 < arguments.size())
                read.screenshotDocuments = arguments[i + 1];
            ++i;
            continue;
        }
        read.suiteParameters.push_back(arguments[i]);
    }
    return read;
}

namespace {
std::vector<std::string>& keptArguments() {
    // Created at first use, so it is ready whichever source file's initialisers run first, and
    // empty until keepProgramArguments() fills it.
    static std::vector<std::string> kept;
    return kept;
}
}  // namespace

void keepProgramArguments(std::vector<std::string> arguments) {
    keptArguments() = std::move(arguments);
}

// The reference stays valid for the run, but a later keepProgramArguments() replaces the contents
// behind it.
const std::vector<std::string>& programArguments() {
    return keptArguments();
}

// Gives only the count, form and kind, never a parameter's text, so a token in parameter 18 does
// not reach the line.
std::string CommandLine::describe(bool isKordonExecutable) const {
    std::string line = "command line: " + std::to_string(count()) + " parameter" +
                       (count() == 1 ? "" : "s") + ", " + std::string(formName(form_));
    if (endsUnseen(isKordonExecutable))
        line += " and exit";
    const documents::DocumentKind read = kind();
    line += ", kind " + std::to_string(documents::kindCode(read)) + " (" +
            documents::documentKindName(read) + ")";
    return line;
}

}  // namespace kordon::ui
