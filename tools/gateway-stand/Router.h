#pragma once
// The stand's own request and answer records and the table of routes. Only
// HttpServer.cpp knows the HTTP library; everything else works on these.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kordon::stand {

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

struct StandRequest {
    std::string method;
    std::string path;                          // without the query
    std::map<std::string, std::string> query;  // first value of each key, decoded
    std::map<std::string, std::string, CaseInsensitiveLess> headers;
    std::string body;
    std::string remoteAddress;
    std::vector<std::string> pathParts;  // the route pattern's groups

    const std::string* header(const std::string& name) const;
    const std::string* queryValue(const std::string& name) const;
};

struct StandAnswer {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
};

using RouteHandler = std::function<StandAnswer(const StandRequest&)>;

class Router {
public:
    // `pattern` is a path whose segments are either literal or "{}", which
    // matches any one non-empty segment and becomes one of `pathParts`.
    void add(const std::string& method, const std::string& pattern, RouteHandler handler);
    // 404 when no pattern matches, 405 when only the method differs.
    StandAnswer dispatch(StandRequest request) const;

private:
    struct Route {
        std::string method;
        std::vector<std::string> segments;
        RouteHandler handler;
    };
    std::vector<Route> routes_;
};

}  // namespace kordon::stand
