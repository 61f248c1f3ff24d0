// The list queries, paging, filters and the refresh countdown against the
// gateway stand, with a scripted clock.
#include <gtest/gtest.h>

#include "StandFixture.h"
#include "base/Guid.h"
#include "journal/JournalQueries.h"
#include "messages/MessageFetch.h"

namespace kordon::testing {
namespace {

using journal::JournalQueries;
using journal::NumberType;
using journal::QueryKind;
using namespace std::chrono;

// A stand holding `count` goods declarations of the test user.
void seed(int count) {
    // Each pass uploads the same body under a fresh GUID, so the stand keeps `count` separate
    // records. The remarks N0, N1, ... are the only other difference between them.
    for (int i = 0; i < count; ++i)
        SharedStand::get().seedDocument(sharedDocument("goods-declaration-r055.xml"), newGuid(),
                                        "pto_id=06650&remark=N" + std::to_string(i));
}

// The tests match fragments because a full URL starts with the stand's address, whose port they do
// not spell out.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The stand and its documents are shared by the whole suite, while the rig and the queries are new
// for each test. Request counts and page offsets therefore start from zero every time, but
// whatever a test does to the stand, such as moving its clock or annulling a request, stays for
// the tests that run after it.
class JournalQueriesTest : public ::testing::Test {
protected:
    // With pages of 20, 45 documents give 20, 20 and 5 rows, so the third page is a short one.
    // With pages of 50 they fit on the first.
    static void SetUpTestSuite() { seed(45); }
    GatewayRig rig;
    // Declared after `rig` because members are initialised in order of declaration and this one
    // takes its environment from the rig.
    JournalQueries queries{rig.environment(), 20};
};

TEST_F(JournalQueriesTest, PagesForwardAndBackBySendingDate) {
    ASSERT_TRUE(queries.run(QueryKind::BySendingDate));
    EXPECT_TRUE(contains(queries.lastUrl(), "requests?offset=0&limit=20&reqDecisions=true"));
    EXPECT_EQ(queries.journal().size(), 20u);
    // The caption names the page that would come next. After a run the stored offset has already
    // moved from 0 to 20, which gives rows 21 to 40.
    EXPECT_EQ(queries.nextCaption(), "-> 21-40");
    EXPECT_EQ(queries.title(), "Список ЭТД по  дате отправления");
    EXPECT_TRUE(queries.navigatorVisible());
    std::string firstId = queries.journal().row(0).id;

    queries.next();
    EXPECT_TRUE(contains(queries.lastUrl(), "offset=20&limit=20"));
    EXPECT_EQ(queries.nextCaption(), "-> 41-60");
    EXPECT_NE(queries.journal().row(0).id, firstId);

    // The stored offset is 40 here, as it points past the page on screen. Returning to offset=0
    // therefore means going down two page sizes, not one.
    queries.back();
    EXPECT_TRUE(contains(queries.lastUrl(), "offset=0&limit=20"));
    EXPECT_EQ(queries.journal().row(0).id, firstId);
}

TEST_F(JournalQueriesTest, ShortPageDisablesNextWithoutRequestUntilFirstPage) {
    ASSERT_TRUE(queries.run(QueryKind::BySendingDate));
    queries.next();
    queries.next();
    EXPECT_TRUE(contains(queries.lastUrl(), "offset=40&limit=20"));
    EXPECT_EQ(queries.journal().size(), 5u);
    // The last answer held 5 rows for a limit of 20, so there is nothing further to ask for. The
    // counter is read here to show that the next step is refused locally, without a request.
    const int before = rig.requests;
    queries.next();
    EXPECT_FALSE(queries.nextEnabled());
    EXPECT_EQ(rig.requests, before);

    queries.first();
    EXPECT_TRUE(queries.nextEnabled());
    EXPECT_EQ(rig.requests, before + 1);
    EXPECT_TRUE(contains(queries.lastUrl(), "offset=0&limit=20"));
    EXPECT_EQ(queries.journal().size(), 20u);
}

TEST_F(JournalQueriesTest, PageSizeRestartsAtFirstPage) {
    ASSERT_TRUE(queries.run(QueryKind::BySendingDate));
    queries.next();
    // The size comes as typed text and is accepted with spaces around it. A new size makes the old
    // offset meaningless, so the list starts again at 0.
    queries.choosePageSize(" 50 ");
    EXPECT_TRUE(contains(queries.lastUrl(), "offset=0&limit=50"));
    EXPECT_EQ(queries.journal().size(), 45u);
    // The caption is worked out from offset and limit alone: 50 + 1 to 50 + 50, although only 45
    // documents exist.
    EXPECT_EQ(queries.nextCaption(), "-> 51-100");
    queries.choosePageSize("много");  // not a number: nothing changes
    EXPECT_EQ(queries.state().pageLimit, 50);
}

TEST_F(JournalQueriesTest, RefreshFetchesTheSamePageAndKeepsTheRow) {
    ASSERT_TRUE(queries.run(QueryKind::BySendingDate));
    queries.next();
    queries.journal().setCurrent(7);
    const std::string id = queries.journal().current()->id;
    queries.refresh();
    // The stored offset stands at 40 after next(), yet a refresh has to ask for offset 20 again,
    // or it would move the user on by a page.
    EXPECT_TRUE(contains(queries.lastUrl(), "offset=20&limit=20"));
    // Stops the test here if no row is current, since the next line dereferences the pointer.
    ASSERT_NE(queries.journal().current(), nullptr);
    EXPECT_EQ(queries.journal().current()->id, id);
    EXPECT_EQ(*queries.journal().currentIndex(), 7u);
    EXPECT_TRUE(rig.countdown.running());
}

TEST_F(JournalQueriesTest, DateFilterQueriesLastMonthOrSinceTheFromDate) {
    const testing::StandDay day = testing::standDay();
    // The missing dates are derived from the program's clock, so it must be set before the filter
    // is applied. Following the stand's day keeps the seeded documents inside the range.
    rig.clock.set(day.moment);
    queries.applyDateFilter();
    EXPECT_TRUE(contains(queries.lastUrl(), "requests?date_from=" + day.monthBefore +
                                                "T00:00:00&date_to=" + day.today + "T23:59:59"))
        << queries.lastUrl();
    EXPECT_EQ(queries.title(), "Список ЭТД по диапазону дат обновления");
    EXPECT_FALSE(queries.navigatorVisible());
    EXPECT_EQ(queries.journal().size(), 20u);

    queries.dateFromBox = year{2026} / 12 / 1;
    // With a from-date and no to-date the query changes its form: a single date_update from
    // midnight, with a limit and no end of range.
    queries.dateToBox.reset();
    queries.applyDateFilter();
    EXPECT_TRUE(contains(queries.lastUrl(), "requests?date_update=2026-12-01T00:00:00&limit=20"));
    EXPECT_EQ(queries.title(), "Список ЭТД по дате обновления");

    // Only the to-date: the from-date is one month before today.
    rig.clock.set(sys_days{year{2026} / 3 / 31} + hours(9));
    queries.dateFromBox.reset();
    queries.dateToBox = year{2026} / 3 / 31;
    queries.applyDateFilter();
    // One month before 31 March would be 31 February, so the date falls back to the last day of
    // that month, 28 February in 2026.
    EXPECT_TRUE(
        contains(queries.lastUrl(), "date_from=2026-02-28T00:00:00&date_to=2026-03-31T23:59:59"));

    // The reset has to clear both places a date lives in: the text kept in the state for the query
    // and the box the user fills.
    queries.resetDateFilter();
    EXPECT_TRUE(queries.state().searchDateFrom.empty());
    EXPECT_FALSE(queries.dateFromBox.has_value());
}

TEST_F(JournalQueriesTest, RegistrationNumberKeepsItsEncodingAcrossRefreshes) {
    ASSERT_EQ(SharedStand::get().advance(600), 200);  // registers the seeded documents
    ASSERT_TRUE(queries.run(QueryKind::BySendingDate));
    const std::string regNo = queries.journal().row(3).reg_no;
    // The slash is what makes the number worth testing: without one there would be nothing to
    // encode.
    ASSERT_NE(regNo.find('/'), std::string::npos);

    queries.numberType = NumberType::RegistrationNumber;
    queries.numberBox = "  " + regNo + " ";
    queries.applyNumberFilter();
    // The state holds the trimmed number in plain form, and encoding happens only when the URL is
    // built.
    EXPECT_EQ(queries.state().searchRegNo, regNo);
    EXPECT_NE(queries.lastUrl().find("%2F"), std::string::npos);
    // The search starts at the parameter because the address and path before it contain slashes of
    // their own.
    EXPECT_EQ(queries.lastUrl().find('/', queries.lastUrl().find("reg_no=")), std::string::npos);
    ASSERT_EQ(queries.journal().size(), 1u);
    EXPECT_EQ(queries.journal().row(0).reg_no, regNo);
    const std::string url = queries.lastUrl();
    // Refreshing twice would expose a number that is encoded again each time: %2F would become
    // %252F and the URL would no longer match.
    queries.refresh();
    queries.refresh();
    EXPECT_EQ(queries.lastUrl(), url);
    EXPECT_EQ(queries.journal().size(), 1u);
    EXPECT_EQ(queries.title(), "Список ЭТД по рег.номеру");
}

TEST_F(JournalQueriesTest, NumberFilterWithoutTypeAsksForOne) {
    queries.numberBox = "123";
    queries.applyNumberFilter();
    EXPECT_EQ(rig.prompts.lastMessage().text, "ВЫБЕРИТЕ ТИП НОМЕРА ДЛЯ ПОИСКА !.");
    EXPECT_EQ(rig.prompts.lastMessage().caption, "Внимание");
    // The rig is new, so zero means that the refused filter sent nothing at all.
    EXPECT_EQ(rig.requests, 0);
}

TEST_F(JournalQueriesTest, RequestIdSearchPromptsAgainAfterReturnToTheList) {
    ASSERT_TRUE(queries.run(QueryKind::BySendingDate));
    const std::string id = queries.journal().row(2).id;
    // The answer is queued before the run, which opens the prompt and takes it.
    rig.prompts.answerNextText(id);
    ASSERT_TRUE(queries.run(QueryKind::RequestId));
    EXPECT_EQ(queries.journal().size(), 1u);
    EXPECT_EQ(queries.journal().row(0).id, id);
    EXPECT_EQ(queries.title(), "Поиск документа по  ID");
    queries.refresh();  // the value stays in force: no prompt
    EXPECT_EQ(queries.journal().row(0).id, id);

    // Going back to the list also drops the identifier in force, so the next search by ID has to
    // ask again. The complaint about "12x" below shows that it did.
    queries.returnToSendingDateList();
    EXPECT_EQ(queries.state().queryKind, QueryKind::BySendingDate);
    rig.prompts.answerNextText("12x");
    EXPECT_FALSE(queries.run(QueryKind::RequestId));
    EXPECT_NE(rig.prompts.lastMessage().text.find(journal::kRequestIdNotNumber), std::string::npos);
    // An empty optional plays the user closing the prompt. The search then ends as not run, with
    // no request and the journal left alone.
    rig.prompts.answerNextText(std::nullopt);
    const int before = rig.requests;
    EXPECT_FALSE(queries.run(QueryKind::RequestId));
    EXPECT_EQ(rig.requests, before);
    EXPECT_TRUE(rig.prompts.scriptUsedUp());
}

TEST_F(JournalQueriesTest, CountdownShows179AfterOneTickAndRefreshesAt181) {
    ASSERT_TRUE(queries.run(QueryKind::BySendingDate));
    queries.refresh();
    const int before = rig.requests;
    queries.tick();
    EXPECT_EQ(rig.countdown.panelText(), "179");
    // One tick is already done, so 179 more make 180. The refresh comes on the tick after that,
    // and its answer starts the count again from 0.
    for (int i = 0; i < 179; ++i)
        queries.tick();
    EXPECT_EQ(rig.requests, before);  // 180 ticks: not yet
    queries.tick();
    EXPECT_EQ(rig.requests, before + 1);
    EXPECT_TRUE(rig.countdown.running());
    EXPECT_EQ(rig.countdown.counter(), 0);
}

TEST_F(JournalQueriesTest, FailedQueryKeepsRowsAndLeavesCountdownStopped) {
    ASSERT_TRUE(queries.run(QueryKind::BySendingDate));
    ASSERT_TRUE(rig.countdown.running());
    const auto rows = queries.journal().size();
    GatewayRig other;  // wrong token: 401
    transport::GatewayClient stranger(
        other.transport,
        [] {
            return transport::GatewayCredentials{"wrong", "wrong"};
        },
        transport::GatewayHooks{nullptr, [&] { rig.countdown.pause(); }});
    // This journal has its own client with the wrong credentials but shares the first rig's
    // countdown. The client's hook pauses that countdown, and as only a successful answer restarts
    // it, it stays stopped after the refusal.
    JournalQueries refused{
        {rig.prompts, rig.clock, stranger, rig.countdown, SharedStand::get().baseUrl(), {}}, 20};
    EXPECT_FALSE(refused.run(QueryKind::BySendingDate));
    EXPECT_FALSE(rig.countdown.running());
    EXPECT_EQ(rig.countdown.panelText(), "0");
    EXPECT_EQ(refused.state().listOffset, 20);  // the offset advanced all the same
    EXPECT_EQ(queries.journal().size(), rows);
}

TEST_F(JournalQueriesTest, AnnulledRequestShowsCancellationNumberAndMoment) {
    ASSERT_TRUE(queries.run(QueryKind::BySendingDate));
    const std::string id = queries.journal().row(0).id;
    // The stand's clock moves on before the annulment, so the event meets a declaration that
    // customs has already processed.
    ASSERT_EQ(SharedStand::get().advance(600), 200);
    ASSERT_EQ(SharedStand::get().event(id, 20), 200);
    messages::MessageFetch fetch(rig.client, SharedStand::get().baseUrl(), rig.prompts);
    // The lookup lets the list fill in the number and moment of cancellation. `fetch` is declared
    // first and so outlives the list that was given its lookup.
    JournalQueries withLookup{rig.environment(fetch.lookup()), 20};
    ASSERT_TRUE(withLookup.run(QueryKind::BySendingDate));
    ASSERT_TRUE(withLookup.journal().locate(id));
    const auto& row = *withLookup.journal().current();
    EXPECT_EQ(row.status_id, 20);
    auto details = fetch.cancellationDetails(id);
    ASSERT_TRUE(details.has_value());
    // Both values are optional and are dereferenced below, so the test must stop here if either is
    // absent.
    ASSERT_TRUE(details->cancelledNumber && details->dateCancelled);
    EXPECT_FALSE(details->cancelledNumber->empty());
    EXPECT_EQ(row.app_no, *details->cancelledNumber);
    EXPECT_EQ(row.date_app, transport::annulmentMoment(*details->dateCancelled));
    // The source document is the first message of type 0.
    EXPECT_NE(fetch.firstMessageOfType(id, "0").find("GoodsDeclaration"), std::string::npos);
    EXPECT_EQ(fetch.firstMessageOfType(id, "99"), "");
}

TEST_F(JournalQueriesTest, DeclarationListPagesOnItsOwnOffset) {
    // Customs accepts the declarations and gives each the identifier a ДТС
    // names; only then are they offered.
    ASSERT_EQ(SharedStand::get().advance(600), 200);
    ASSERT_TRUE(queries.run(QueryKind::BySendingDate));
    // Moves the journal's offset to 40 first, so that the declaration list starting at 0 proves it
    // does not page on the same value.
    queries.next();
    // The list works on the journal's own state: a page size chosen in it shows up in `queries` at
    // the end, while the offset is kept apart.
    journal::DeclarationList list(rig.environment(), queries.state());
    ASSERT_TRUE(list.open());
    EXPECT_TRUE(contains(list.lastUrl(), "dt?offset=0&limit=20"));
    EXPECT_EQ(list.nextCaption(), "-> 21-40");
    EXPECT_EQ(list.title(), "Список ЭДТ");
    EXPECT_EQ(queries.state().listOffset, 40);  // the journal's offset is untouched
    list.next();
    EXPECT_TRUE(contains(list.lastUrl(), "dt?offset=20&limit=20"));
    list.choosePageSize("50");
    EXPECT_TRUE(contains(list.lastUrl(), "dt?offset=0&limit=50"));
    EXPECT_EQ(list.table().size(), 45u);
    const int before = rig.requests;
    // 45 rows for a limit of 50 is a short page, so the next step is refused without a request, as
    // in the journal.
    list.next();
    EXPECT_FALSE(list.nextEnabled());
    EXPECT_EQ(rig.requests, before);
    EXPECT_EQ(queries.state().pageLimit, 50);
}

TEST(RefreshCountdown, StoppedTimerDoesNotCount) {
    journal::RefreshCountdown countdown;
    // Until restart() is called a tick neither counts nor asks for a refresh.
    EXPECT_FALSE(countdown.tick());
    countdown.restart();
    for (int i = 0; i < 180; ++i)
        EXPECT_FALSE(countdown.tick());
    EXPECT_EQ(countdown.counter(), 180);
    // Ticks 1 to 180 return false, and the 181st tells the caller to refresh.
    EXPECT_TRUE(countdown.tick());
    countdown.pause();
    EXPECT_EQ(countdown.panelText(), "0");
}

}  // namespace
}  // namespace kordon::testing
