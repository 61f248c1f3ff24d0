#include "gateway-stand/Router.h"

#include <algorithm>
#include <cctype>

#include "gateway-stand/JsonAnswers.h"

namespace kordon::stand {

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

const std::string* StandRequest::header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? nullptr : &it->second;
}

const std::string* StandRequest::queryValue(const std::string& name) const {
    auto it = query.find(name);
    return it == query.end() ? nullptr : &it->second;
}

namespace {

std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        segments.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return segments;
}

bool matches(const std::vector<std::string>& pattern, const std::vector<std::string>& path,
             std::vector<std::string>& parts) {
    if (pattern.size() != path.size())
        return false;
    parts.clear();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == "{}") {
            if (path[i].empty())
                return false;
            parts.push_back(path[i]);
        } else if (pattern[i] != path[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

void Router::add(const std::string& method, const std::string& pattern, RouteHandler handler) {
    routes_.push_back({method, splitPath(pattern), std::move(handler)});
}

StandAnswer Router::dispatch(StandRequest request) const {
    bool pathKnown = false;
    const auto path = splitPath(request.path);
    std::vector<std::string> parts;
    for (const auto& route : routes_) {
        if (!matches(route.segments, path, parts))
            continue;
        pathKnown = true;
        if (route.method != request.method)
            continue;
        request.pathParts = parts;
        return route.handler(request);
    }
    if (pathKnown)
        return errorAnswer(405, 405, "Метод не поддерживается для этого ресурса");
    return errorAnswer(404, 404, "Ресурс не найден");
}

}  // namespace kordon::stand
