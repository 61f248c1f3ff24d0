#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/Prompts.h"
#include "transport/HttpTransport.h"
#include "transport/JsonAnswers.h"

namespace kordon::ui {

inline constexpr std::string_view kUserInformationCaption = "Пользователь Kordon";

// The settings dialog's " ? ": asks the gateway at `webServiceUrl` whom the
// token and user identifier typed in the dialog (not the stored ones) belong
// to, and tells the user: name, taxpayer number and organisation on three
// lines, or why the gateway did not say. A base URL without its final "/"
// gets one, as saving would give it. `waitCursor` (when set) is told when
// the exchange starts and ends. Returns what was read.
transport::TISZL_user_info showUserInformation(
    transport::HttpTransport& transport, std::string_view webServiceUrl, const std::string& token,
    const std::string& userId, Prompts& prompts,
    const std::function<void(bool waiting)>& waitCursor = {});

}  // namespace kordon::ui
