#pragma once
// The route areas of the stand; each registers its routes on the router.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "gateway-stand/Router.h"
#include "gateway-stand/StandContext.h"

namespace kordon::stand {

// Sending documents and revocations (request/{guid}, revoke/{id}).
void registerDocumentRoutes(Router& router, StandContext& context);
// The list queries (requests, request/{id}, dt).
void registerListRoutes(Router& router, StandContext& context);
// Messages of a request (files/{id}, file/{ln_id}).
void registerMessageRoutes(Router& router, StandContext& context);
// User information, the attribute-certificate replica and the update file.
void registerServiceRoutes(Router& router, StandContext& context);
// Test and demo controls on loopback: the clock and the inspector's events.
void registerAdminRoutes(Router& router, StandContext& context);

// Stores a received document for `user` and answers as the gateway does;
// `prechecked` skips the customs check (admin injection only).
StandAnswer acceptDocument(StandContext& context, const StandUser& user,
                           const StandRequest& request, const std::string& guid, bool prechecked);

// Stores a revocation of the user's request `targetId`; `prechecked` as above.
StandAnswer acceptRevocation(StandContext& context, const StandUser& user,
                             const StandRequest& request, const std::string& targetId,
                             bool prechecked);

// The filter and page of a list query from its query string; the answer to
// send instead when a parameter is wrong.
std::optional<StandAnswer> readListFilter(const StandRequest& request, ListFilter& filter);

bool isGuid(const std::string& text);
// A whole non-negative number of at most 18 digits.
bool readId(const std::string& text, std::int64_t& id);

// A route of the gateway's catalogue: the caller is checked first (401, 403,
// 429) and the handler gets the caller's user.
using UserRouteHandler = std::function<StandAnswer(const StandRequest&, const StandUser&)>;
void addUserRoute(Router& router, StandContext& context, const std::string& method,
                  const std::string& pattern, UserRouteHandler handler);

// One of the user's own requests by the id text of a path: the record, or the
// answer to send instead (400 for an id that is not a number, 404 for a
// request that is not there or not this user's).
struct RequestLookup {
    std::optional<RequestRecord> record;
    std::optional<StandAnswer> refusal;
};
RequestLookup findUserRequest(StandContext& context, const StandUser& user,
                              const std::string& idText);

}  // namespace kordon::stand
