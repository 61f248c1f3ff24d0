#include "gateway-stand/CustomsLife.h"

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "base/Guid.h"
#include "gateway-stand/DocumentInspector.h"
#include "gateway-stand/NoticeBuilder.h"

namespace kordon::stand {

namespace {

constexpr const char* kInspectorLnp = "0653601";

bool sameGuid(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string orDefault(const std::string& text, const char* fallback) {
    return text.empty() ? std::string(fallback) : text;
}

std::string decisionsJson(const std::string& decision) {
    nlohmann::ordered_json root;
    root["authorized_body"] = nlohmann::ordered_json::array({{{"name", "Таможенный орган"}}});
    root["tsmp_info"] = nlohmann::ordered_json::array();
    root["goods_info"] = nlohmann::ordered_json::array(
        {{{"transp_no", nullptr}, {"date_transp", nullptr}, {"goods_decisions", {decision}}}});
    return root.dump();
}

}  // namespace

bool statusAllowsRevocation(int status) {
    return status == 0 || status == 1 || status == 3 || status == 5 || status == 6 || status == 23;
}

CustomsLife::CustomsLife(const StandConfig& config, Storage& storage, StandClock& clock,
                         std::vector<Bytes> trustedAuthorities, SchemaCache& schemas)
    : config_(config),
      storage_(storage),
      clock_(clock),
      trustedAuthorities_(std::move(trustedAuthorities)),
      schemas_(schemas) {}

std::string CustomsLife::unpOf(const std::string& userId) const {
    for (const auto& user : config_.users)
        if (user.userId == userId)
            return user.unp;
    return {};
}

std::string CustomsLife::number(const std::string& counter, const std::string& prefix, int width) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%0*lld", width,
                  static_cast<long long>(storage_.nextNumber(counter)));
    return prefix + shortLocalDate(clock_.now()) + "/" + digits;
}

void CustomsLife::change(RequestRecord& record, int status, std::optional<Notice> notice) {
    record.statusId = status;
    record.dateUpdate = gatewayMoment(clock_.now());
    storage_.applyChange(record, notice);
}

int CustomsLife::runDueSteps() {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (std::int64_t id : storage_.dueRequests(clock_.nowSeconds())) {
        auto record = storage_.findRequest(id);
        if (!record)
            continue;
        try {
            step(*record);
        } catch (const std::exception& e) {
            // A failure of the stand itself: the document gets the processing
            // error customs would send, instead of being retried forever.
            std::cerr << "gateway stand: request " << id << ": " << e.what() << "\n";
            RequestRecord failed = *record;
            failed.stage = LifeStage::Finished;
            failed.nextStepAt.reset();
            change(failed, 9,
                   Notice{9, processingFault("a:ERR.MSG.01",
                                             "Внутренняя ошибка обработки документа")});
        }
        ++count;
    }
    return count;
}

void CustomsLife::checkReceived(RequestRecord& r) {
    std::vector<ControlEntry> entries;
    if (!r.precheckedByAdmin) {
        CheckInput input;
        input.body = storage_.sourceDocument(r.id).value_or(std::string());
        input.isCms = r.isCms;
        input.userUnp = unpOf(r.userId);
        input.trustedAuthorities = &trustedAuthorities_;
        input.schemas = &schemas_;
        input.now = clock_.now();
        entries = customsCheck(input);
    }
    if (!entries.empty()) {
        const auto now = clock_.now();
        r.stage = LifeStage::Finished;
        r.nextStepAt.reset();
        change(r, 2,
               Notice{2, rejectionNotice(r.fileGuid, noticeMoment(now),
                                         "Документ не прошёл форматно-логический контроль",
                                         ControlLog{noticeMoment(now), entries})});
        return;
    }
    if (r.kind == documents::DocumentKind::RevocationRequest) {
        processRevocation(r);
        return;
    }
    r.docGuid = newGuid();
    r.stage = LifeStage::Processing;
    r.nextStepAt = after(config_.timing.acceptSeconds);
    change(r, 1, std::nullopt);
}

void CustomsLife::processRevocation(RequestRecord& r) {
    const auto now = clock_.now();
    auto refuse = [&](int status, const std::string& reason) {
        r.stage = LifeStage::Finished;
        r.nextStepAt.reset();
        change(r, status,
               Notice{4, returnNotice(r.fileGuid, reason, noticeMoment(now),
                                      ControlLog{noticeMoment(now), {}})});
    };
    auto target = storage_.findRequest(r.userId, r.targetId);
    if (!target) {
        refuse(21, "Отзываемый документ не найден");
        return;
    }
    auto body = storage_.sourceDocument(r.id).value_or(std::string());
    auto facts = inspectDocument(body, false);
    if (!sameGuid(facts.revokedFileGuid, target->fileGuid)) {
        refuse(21, "Идентификатор документа в запросе на отзыв (" + facts.revokedFileGuid +
                       ") не совпадает с идентификатором отзываемого документа (" +
                       target->fileGuid + ")");
        return;
    }
    if (!statusAllowsRevocation(target->statusId)) {
        refuse(4, "Отзываемый документ имеет статус, не предполагающий отзыв");
        return;
    }
    // The revocation is accepted; the document is revoked.
    r.docGuid = newGuid();
    r.stage = LifeStage::Processing;
    r.nextStepAt = after(config_.timing.acceptSeconds);
    change(
        r, 22,
        Notice{3, acceptanceNotice(r.fileGuid, noticeMoment(now), number("acceptance", "ПР/", 7))});
    target->stage = LifeStage::Finished;
    target->nextStepAt.reset();
    change(*target, 19,
           Notice{18, revocationNotice(
                          target->fileGuid, noticeMoment(now),
                          orDefault(facts.revocationReason, "Отзыв по запросу декларанта"))});
}

void CustomsLife::step(RequestRecord r) {
    const auto now = clock_.now();
    switch (r.stage) {
        case LifeStage::Received:
            checkReceived(r);
            return;
        case LifeStage::Processing:
            if (r.kind == documents::DocumentKind::RevocationRequest) {
                auto facts = inspectDocument(storage_.sourceDocument(r.id).value_or(""), false);
                r.stage = LifeStage::Finished;
                r.nextStepAt.reset();
                change(r, 19,
                       Notice{18, revocationNotice(r.fileGuid, noticeMoment(now),
                                                   orDefault(facts.revocationReason,
                                                             "Отзыв по запросу декларанта"))});
                return;
            }
            if (kindIsDeclaration(r.kind)) {
                r.stage = LifeStage::Accepted;
                r.nextStepAt = after(config_.timing.registerSeconds);
            } else {
                r.stage = LifeStage::Finished;
                r.nextStepAt.reset();
            }
            change(r, 3,
                   Notice{3, acceptanceNotice(r.fileGuid, noticeMoment(now),
                                              number("acceptance", "ПР/", 7))});
            return;
        case LifeStage::Accepted:
            r.regNo = number("registration", "BY/", 9);
            r.dateReg = gatewayMoment(now);
            r.stage = LifeStage::Registered;
            r.nextStepAt = after(config_.timing.releaseSeconds);
            change(r, 5, Notice{5, registrationNotice(r.fileGuid, noticeMoment(now), r.regNo)});
            return;
        case LifeStage::Registered: {
            PermissionFields f;
            f.documentId = r.fileGuid;
            f.resolutionCode = "10";
            f.permissionNumber = number("permission", "ВП/", 7);
            f.datePermitted = noticeMoment(now);
            f.registrationNumber = r.regNo;
            f.lnp = kInspectorLnp;
            if (r.kind == documents::DocumentKind::TransitDeclaration) {
                f.destinationCustomsCode = r.ptoCode;
                f.dateLimit = noticeMoment(now + std::chrono::hours(24 * 8));
            }
            r.appNo = f.permissionNumber;
            r.dateApp = gatewayMoment(now);
            r.lnp = kInspectorLnp;
            r.stage = LifeStage::Finished;
            r.nextStepAt.reset();
            change(r, 8, Notice{8, permissionNotice(f)});
            return;
        }
        case LifeStage::Finished:
            r.nextStepAt.reset();
            storage_.applyChange(r, std::nullopt);
            return;
    }
}

std::optional<std::string> CustomsLife::trigger(std::int64_t requestId, InspectorEvent event,
                                                const std::string& text) {
    std::lock_guard lock(mutex_);
    auto found = storage_.findRequest(requestId);
    if (!found)
        return "request " + std::to_string(requestId) + " does not exist";
    RequestRecord r = *found;
    if (r.statusId == 2 || r.statusId == 19 || r.statusId == 20)
        return "request " + std::to_string(requestId) + " is closed (status " +
               std::to_string(r.statusId) + ")";
    const auto now = clock_.now();
    auto finish = [&] {
        r.stage = LifeStage::Finished;
        r.nextStepAt.reset();
    };
    switch (event) {
        case InspectorEvent::Requirement:
            change(r, 6,
                   Notice{6, requirementNotice(number("requirement", r.ptoCode + "/", 7),
                                               noticeMoment(now),
                                               noticeMoment(now + std::chrono::hours(72)),
                                               orDefault(text,
                                                         "Представить документы, подтверждающие "
                                                         "таможенную стоимость товаров"))});
            break;
        case InspectorEvent::Refusal:
            finish();
            change(r, 7,
                   Notice{7, refusalNotice(r.fileGuid, "90",
                                           orDefault(text, "Несоблюдение условий выпуска товаров"),
                                           noticeMoment(now), r.regNo, kInspectorLnp)});
            break;
        case InspectorEvent::RegistrationRefusal:
            finish();
            change(r, 11,
                   Notice{15,
                          returnNotice(r.fileGuid, orDefault(text, "Отказ в регистрации документа"),
                                       noticeMoment(now), ControlLog{noticeMoment(now), {}})});
            break;
        case InspectorEvent::IntermediateDecision: {
            IntermediateFields f;
            f.documentId = r.fileGuid;
            f.resolutionCode = "21";
            f.dateOn = noticeMoment(now);
            f.dateOff = noticeMoment(now + std::chrono::hours(24 * 10));
            f.reason = orDefault(text, "Продление срока выпуска товаров");
            f.lnp = kInspectorLnp;
            r.decisionsJson = decisionsJson(f.reason);
            change(r, 23, Notice{23, intermediateDecisionNotice(f)});
            break;
        }
        case InspectorEvent::Review: {
            std::string decision = orDefault(text, "Ввоз товаров разрешён");
            r.decisionsJson = decisionsJson(decision);
            ControlEntry entry;
            entry.type = "2";
            entry.text = decision;
            change(r, r.statusId,
                   Notice{27, reviewResultsNotice(r.fileGuid, noticeMoment(now),
                                                  number("review", "РЭ/", 7),
                                                  ControlLog{noticeMoment(now), {entry}})});
            break;
        }
        case InspectorEvent::Annulment: {
            finish();
            std::string cancelled = number("annulment", "АН/", 7);
            r.appNo = cancelled;
            r.dateApp = gatewayMoment(now);
            change(r, 20, Notice{20, cancellationNotice(r.fileGuid, noticeMoment(now), cancelled)});
            break;
        }
        case InspectorEvent::ProcessingError:
            finish();
            change(r, 9,
                   Notice{9, processingFault(
                                 "a:ERR.MSG.08",
                                 orDefault(text, "ЭЦП недействительна :-12: Неверная подпись"))});
            break;
    }
    return std::nullopt;
}

}  // namespace kordon::stand
