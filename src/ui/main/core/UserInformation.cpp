/*
 * Performs one blocking GET to the gateway for the owner of a token and user id, then reports the
 * outcome through the prompts and returns what was parsed.
 */
#include "ui/main/core/UserInformation.h"

#include "settings/Settings.h"
#include "transport/GatewayClient.h"

namespace kordon::ui {

transport::TISZL_user_info showUserInformation(transport::HttpTransport& transport,
                                               std::string_view webServiceUrl,
                                               const std::string& token, const std::string& userId,
                                               Prompts& prompts,
                                               const std::function<void(bool)>& waitCursor) {
    transport::HttpRequest request;
    request.URL = transport::GatewayUrls(settings::savedServiceUrl(webServiceUrl)).userInfo();
    request.Method = "GET";
    request.Header = transport::userInfoHeaderLines(token, userId);
    // The callback may be empty, and calling an empty std::function throws.
    if (waitCursor)
        waitCursor(true);
    const transport::HttpAnswer answer = transport.executeHttpMethod(request);
    // Switched off before the answer is handled, so the messages below do not appear under a wait
    // cursor.
    if (waitCursor)
        waitCursor(false);

    transport::TISZL_user_info info =
        transport::readUserInfo(answer.ResultCode, answer.HTTP_DocumentCoding, userId, prompts);
    // The answer is parsed before this check, so the caller gets an info object on failure too.
    if (answer.ResultCode != 200) {
        prompts.inform(transport::gatewayAnswerMessage(answer), "Информация",
                       PromptIcon::Information, true);
        return info;
    }
    // A 200 answer that was not read, or has no name, shows nothing here.
    if (info.read && !info.name.empty()) {
        prompts.inform(info.name + "\r\n" + info.unp + "\r\n" + info.org,
                       std::string(kUserInformationCaption), PromptIcon::Information, true);
    }
    return info;
}

}  // namespace kordon::ui
