#pragma once
// The route areas of the stand; each registers its routes on the router.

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

bool isGuid(const std::string& text);
// A whole non-negative number of at most 18 digits.
bool readId(const std::string& text, std::int64_t& id);

}  // namespace kordon::stand
