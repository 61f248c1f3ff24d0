/*
 * Drives the certificate selection window against a temporary store and checks what it lists, what
 * its buttons return and when it refuses to close. The tests that need certificates build a
 * ChooserStore, whose `issued` vector runs in the same order as the table rows, so index 1 there
 * is row 1 in the window. Prompts go to a ScriptedPrompts object, which keeps them as records to
 * compare. Because chooseCertificate() runs modally, clicks are queued with whenShown() before it
 * is called.
 */
#include <QAction>
#include <QHeaderView>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>
#include <filesystem>

#include "TestPki.h"
#include "WindowShot.h"
#include "certificates/CertificateSelection.h"
#include "certificates/CertificateText.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"
#include "ui/app/Application.h"
#include "ui/app/QtText.h"
#include "ui/settings/CertificateChooser.h"

namespace kordon::ui {
namespace {

// A provider root with the test authority and three holders' certificates in
// "MY", as a declarant's workstation has them.
struct ChooserStore {
    // Declaration order matters: the folder has to exist before `pki` takes its path, and it is
    // destroyed after `pki`.
    testing::TemporaryFolder folder;
    pki::TestPki pki{folder.path(), "authority-password"};
    // Kept in order of issue. The tests use the table row as the index here, so reordering the
    // issue() calls breaks their expectations.
    std::vector<pki::IssuedCertificate> issued;

    // init() comes before the first issue(). The third holder has an empty position and the other
    // authority as issuer, which the issuer column check of row 2 depends on.
    ChooserStore() {
        pki.init();
        issued.push_back(issue("Ковалёв Сергей Николаевич", "190123456", "Таможенный представитель",
                               730, false));
        issued.push_back(issue("Жукова Наталья Александровна", "691234567",
                               "Специалист по таможенному оформлению", 365, false));
        issued.push_back(issue("Лукашевич Андрей Иванович", "391876543", "", 180, true));
    }

    pki::IssuedCertificate issue(std::string name, std::string taxNumber, std::string position,
                                 int days, bool otherIssuer) {
        pki::IssueRequest request;
        request.name = std::move(name);
        request.taxNumber = std::move(taxNumber);
        request.position = std::move(position);
        request.days = days;
        request.otherIssuer = otherIssuer;
        // Built from `request.taxNumber`, because the parameter of the same name was moved from
        // above and its content can no longer be relied on.
        request.password = "pin-" + request.taxNumber;
        return pki.issue(request);
    }
};

// item() returns null for a cell that was never filled or lies outside the table. Such a cell
// reads as empty text, so a comparison fails with a message instead of crashing the run.
QString cellText(const CertificateChooser& window, int row, int column) {
    QTableWidgetItem* item = window.lvCertificates()->item(row, column);
    return item != nullptr ? item->text() : QString();
}

void selectRow(CertificateChooser& window, int row) {
    window.lvCertificates()->selectRow(row);
}

// Runs `action` once the modal window is up.
void whenShown(CertificateChooser& window, std::function<void()> action) {
    // The zero timer fires once an event loop runs, which here is the modal one inside
    // chooseCertificate(). Call this first, and keep whatever `action` captures by reference alive
    // until that call returns. With `window` as the context object, the timer is dropped if the
    // window is destroyed.
    QTimer::singleShot(0, &window, [&window, action = std::move(action)] {
        // QFAIL leaves just this lambda, not the test. The reject() therefore has to come before
        // it, to end the modal call that the test is waiting in.
        if (!QTest::qWaitFor([&window] { return window.isVisible(); }, 5000)) {
            window.reject();
            QFAIL("the chooser did not come up");
        }
        action();
        if (window.isVisible()) {  // an action that leaves it open must not hang the test
            window.reject();
        }
    });
}

}  // namespace

// The slots share no state: each one builds its own folder, prompts and window. The prompts are
// declared before the window, so they outlive it. Q_OBJECT inside a .cpp needs the .moc include at
// the end of the file.
class CertificateChooserTest : public QObject {
    Q_OBJECT

private slots:
    // Rows, captions and widths are checked before show(), so the constructor must already have
    // filled the list. Showing the window then cuts the tabs from four to one and must leave the
    // three rows as they are.
    void listsTheFirstStoreWithItsColumns() {
        ChooserStore store;
        testing::ScriptedPrompts prompts;
        CertificateChooser window(store.pki.provider(), prompts);
        QCOMPARE(window.windowTitle(), QString::fromUtf8("Выбор сертификата"));
        QCOMPARE(window.btInfo()->text(), QString::fromUtf8("Сведения о сертификате"));
        QCOMPARE(window.miInfo()->text(), QString::fromUtf8("Сведения о сертификате"));
        QCOMPARE(window.btOk()->text(), QString("OK"));
        QCOMPARE(window.btExit()->text(), QString::fromUtf8("Выход"));

        QTableWidget* list = window.lvCertificates();
        // The third caption ends in a space, and QCOMPARE is exact about it.
        const QStringList captions = {QString::fromUtf8("Субъект"), QString::fromUtf8("Поставщик"),
                                      QString::fromUtf8("Действителен по "),
                                      QString::fromUtf8("Серийный номер")};
        const int widths[] = {300, 300, 120, 200};
        QCOMPARE(list->columnCount(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(list->horizontalHeaderItem(i)->text(), captions[i]);
            // The designed width, or room enough for the whole texts of the column.
            QVERIFY(list->columnWidth(i) >= widths[i]);
            // sizeHintForColumn() is protected in the table view classes but public in
            // QAbstractItemView, hence the cast to the base.
            QVERIFY(list->columnWidth(i) >=
                    static_cast<QAbstractItemView*>(list)->sizeHintForColumn(i));
        }

        QCOMPARE(list->rowCount(), 3);
        for (int row = 0; row < 3; ++row) {
            const pki::IssuedCertificate& issued = store.issued[static_cast<std::size_t>(row)];
            // The expected texts come from the DER bytes kept at issue time, so a row that shows
            // another holder's certificate fails here.
            crypto::Certificate certificate = crypto::Certificate::fromDer(issued.der);
            QCOMPARE(cellText(window, row, 0),
                     qtText(certificates::certificateSubjectAttribute(certificate, "CN")));
            QCOMPARE(cellText(window, row, 2),
                     qtText(certificates::certificateNotAfterText(certificate)));
            QCOMPARE(cellText(window, row, 3), qtText(issued.serialText));
        }
        QCOMPARE(cellText(window, 0, 1), QString::fromUtf8(pki::kTestAuthorityName.data()));
        QCOMPARE(cellText(window, 2, 1), QString::fromUtf8(pki::kOtherAuthorityName.data()));

        // Designed with four stores; shown, it offers the first one only.
        QCOMPARE(window.tcStores()->count(), 4);
        window.show();
        QCOMPARE(window.tcStores()->count(), 1);
        QCOMPARE(window.tcStores()->tabText(0), QString("MY"));
        QCOMPARE(list->rowCount(), 3);

        selectRow(window, 0);
        QVERIFY(!testing::saveWindowShot(window, "certificate-chooser").isEmpty());
    }

    // Button and menu item must lead to the same prompt. Records are kept in order: the first
    // belongs to the button with row 1, the second to the menu item with row 2. The click without
    // a selection must add none, or the count of two would be off.
    void describesTheSelectedCertificateOnRequest() {
        ChooserStore store;
        testing::ScriptedPrompts prompts;
        CertificateChooser window(store.pki.provider(), prompts);
        window.show();

        QTest::mouseClick(window.btInfo(), Qt::LeftButton);  // no row selected: nothing
        QVERIFY(prompts.records().empty());

        selectRow(window, 1);
        QTest::mouseClick(window.btInfo(), Qt::LeftButton);
        selectRow(window, 2);
        window.miInfo()->trigger();  // the list's context menu item
        QCOMPARE(prompts.records().size(), std::size_t(2));
        auto picked = certificates::findCertificateInStore(
            store.pki.provider(), "MY", store.issued[1].serialText, certificates::kGosSuokIssuer);
        QVERIFY(picked.has_value());
        const PromptMessage& first = prompts.records()[0].message;
        QCOMPARE(qtText(first.text), qtText(certificates::certificateInfoText(*picked)));
        QVERIFY(first.text.find("УНП субъекта:     691234567") != std::string::npos);
        QCOMPARE(qtText(first.caption), QString("Kordon"));
        QCOMPARE(first.icon, PromptIcon::None);
        QVERIFY(prompts.records()[1].message.text.find("УНП субъекта:     391876543") !=
                std::string::npos);
    }

    // The same window is shown twice. The second call must return row 2, picked by double click,
    // and not row 1 left over from the first.
    void okAndDoubleClickReturnTheChosenCertificate() {
        ChooserStore store;
        testing::ScriptedPrompts prompts;
        CertificateChooser window(store.pki.provider(), prompts);

        whenShown(window, [&window] {
            selectRow(window, 1);
            QTest::mouseClick(window.btOk(), Qt::LeftButton);
        });
        std::optional<crypto::StoredCertificate> chosen = window.chooseCertificate();
        QVERIFY(chosen.has_value());
        QCOMPARE(qtText(certificates::certificateSerialText(chosen->certificate)),
                 qtText(store.issued[1].serialText));
        QVERIFY(chosen->keyProvider.has_value());
        QCOMPARE(qtText(chosen->keyProvider->containerName), qtText(store.issued[1].containerName));
        QVERIFY(!window.isVisible());

        whenShown(window, [&window] {
            QTableWidget* list = window.lvCertificates();
            // visualRect() answers in viewport coordinates, so the mouse events go to the viewport
            // and not to the table. It is asked for inside the action, when the window is shown
            // and laid out.
            QRect cell = list->visualRect(list->model()->index(2, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        });
        chosen = window.chooseCertificate();
        QVERIFY(chosen.has_value());
        QCOMPARE(qtText(certificates::certificateSerialText(chosen->certificate)),
                 qtText(store.issued[2].serialText));
    }

    void okWithoutARowKeepsTheWindowOpenAndExitReturnsNone() {
        ChooserStore store;
        testing::ScriptedPrompts prompts;
        CertificateChooser window(store.pki.provider(), prompts);
        bool stayedOpen = false;
        whenShown(window, [&window, &stayedOpen] {
            // Makes sure no row is selected, whatever showing the window may have selected.
            window.lvCertificates()->clearSelection();
            QTest::mouseClick(window.btOk(), Qt::LeftButton);
            // Read between the two clicks: Exit closes the window, and so would whenShown() after
            // the action, so a later look could not tell whether OK had left it open.
            stayedOpen = window.isVisible();
            QTest::mouseClick(window.btExit(), Qt::LeftButton);
        });
        QVERIFY(!window.chooseCertificate().has_value());
        QVERIFY(stayedOpen);
        QVERIFY(!window.result().has_value());

        // A pick of an earlier showing does not survive a cancelled one.
        whenShown(window, [&window] {
            selectRow(window, 0);
            QTest::mouseClick(window.btOk(), Qt::LeftButton);
        });
        QVERIFY(window.chooseCertificate().has_value());
        whenShown(window, [&window] { window.reject(); });
        QVERIFY(!window.chooseCertificate().has_value());
        QVERIFY(!window.result().has_value());
    }

    void aCertificateRemovedAfterFillingCannotBePicked() {
        ChooserStore store;
        testing::ScriptedPrompts prompts;
        CertificateChooser window(store.pki.provider(), prompts);
        // The constructor has filled the list by now, so row 0 stays in the table while its
        // certificate is gone from the store. OK must notice this and stay open.
        std::filesystem::remove(store.issued[0].certificateFile);
        bool stayedOpen = false;
        whenShown(window, [&window, &stayedOpen] {
            selectRow(window, 0);  // the list still shows it
            QTest::mouseClick(window.btOk(), Qt::LeftButton);
            stayedOpen = window.isVisible();
            window.reject();
        });
        QVERIFY(!window.chooseCertificate().has_value());
        QVERIFY(stayedOpen);
        // Still three rows, which shows that opening the window does not read the store again.
        QCOMPARE(window.lvCertificates()->rowCount(), 3);
    }

    void anEmptyOrMissingStoreGivesAnEmptyList() {
        testing::TemporaryFolder folder;
        crypto::SoftwareProvider provider(folder.path());
        testing::ScriptedPrompts prompts;
        CertificateChooser window(provider, prompts);
        QCOMPARE(window.lvCertificates()->rowCount(), 0);
        std::filesystem::create_directories(folder.path() / "MY");
        // Covers the second case, an existing but empty store folder. The constructor saw no
        // folder at all, so the list has to be refilled by hand. Neither case may raise a prompt.
        window.fillList();
        QCOMPARE(window.lvCertificates()->rowCount(), 0);
        QVERIFY(prompts.records().empty());
    }
};

}  // namespace kordon::ui

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    kordon::ui::setUpProcessFormats(application);
    kordon::ui::CertificateChooserTest test;
    // qExec() returns the number of failed tests, so the exit code is zero when all pass. Passing
    // the arguments on lets a single slot be run by name.
    return QTest::qExec(&test, argc, argv);
}

#include "CertificateChooserTest.moc"
