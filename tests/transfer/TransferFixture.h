// A company database with payments of every mode, their links, remittances and journals, and a
// transfer environment over it with fixed preferences and third parties.
#pragma once

#include "transfer/EntryPreparation.h"
#include "transfer/TransferEnvironment.h"
#include "transfer/TransferParameters.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/DateTime.h"

#include <QDir>
#include <QMap>
#include <QStringList>
#include <memory>
#include <stdexcept>

namespace fotest {

using fo::vb::Currency;
using fo::vb::Variant;

// The parse result is dereferenced without a check. Callers in these files pass amounts with both
// point and comma decimals.
inline Currency money(const char* text)
{
    return *Currency::parse(QString::fromLatin1(text));
}

// The month and year default to January 2026, which gives the "050126" date text in the record
// tests.
inline fo::vb::Date day(int d, int m = 1, int y = 2026)
{
    return fo::vb::DateSerial(y, m, d);
}

// The defaults describe a customer payment in euros on journal BQ, dated 5 and due 10 January.
// Each case in fillCompany resets the row with p = {} so that only the fields it sets differ.
struct PaymentRow {
    QString typeTiers = QStringLiteral("C");
    QString code;
    QString modeP;
    QString journal = QStringLiteral("BQ");
    Currency amount;
    fo::vb::Date dateR = day(5), dateE = day(10);
    QString refdoc;
    QString libelle = QStringLiteral("Règlement");
    QString cheque;
    QString devise = QStringLiteral("E");
    QString typeEcart;
    qint32 numRemise = 0;
    QString typeRemise;
    bool flImpaye = false, flAvoir = false, flRembourse = false;
};

class TransferDatabase {
public:
    fo::dao::Workspace ws;
    // The database is shared with every environment made by environment(), so the transfer code
    // reads the rows these helpers add.
    std::shared_ptr<fo::dao::Database> db;
    // Served as-is by getPref. A missing key yields an empty string through QMap::value.
    QMap<QString, QString> prefs;
    QMap<QString, QString> ini; // "section|key"
    // Filled by showMessage as "text|title", and just below by logAction as "object|action".
    QStringList messages;
    QStringList logged;
    // Absolute, with a trailing slash, so file names can be appended directly.
    QString folder;

    // Reads the two structure files and keeps only the seven tables the transfer uses. A read
    // error throws std::runtime_error carrying the reader's message.
    static fo::dao::Structure structure()
    {
        const QString dir = QStringLiteral(FO_SOURCE_DIR "/data/structure/");
        QString error;
        auto s = fo::dao::StructureReader::readFiles(
            { dir + "Vestrel.struct", dir + "fragments/Vestrel-business.struct" }, &error);
        if (!s)
            throw std::runtime_error(error.toStdString());
        fo::dao::Structure lean;
        lean.name = s->name;
        for (const char* name : { "Echeance", "Reglement", "Lien", "Journaux", "Remise", "DeviseE", "Devisel" })
            lean.tables.push_back(*s->table(QLatin1String(name)));
        return lean;
    }

    // create: a new company; otherwise the one in the folder is opened (another station).
    explicit TransferDatabase(const QString& dir, bool create = true) : folder(QDir(dir).absolutePath() + QLatin1Char('/'))
    {
        // An opened company gets no journals and no preferences here. A test must call
        // companyPreferences itself to give that station the same settings.
        if (!create) {
            db = ws.OpenDatabase(folder + QStringLiteral("Vestrel.mdb"));
            return;
        }
        // The new company has three journals, and only BQC is a counterpart journal.
        db = fo::dao::StructureBuilder::create(ws, folder + QStringLiteral("Vestrel.mdb"), structure());
        addJournal("BQ", "512100000", "Banque Populaire", false);
        addJournal("BQC", "512200000", "Crédit Agricole", true);
        addJournal("CA", "530100000", "Caisse du siège", false);
    }

    // The preferences of fillCompany without its rows (another station of the same company).
    void companyPreferences()
    {
        // Assigning replaces every earlier preference, including JATTTR from
        // addCounterpartDrawnBills, so it must run first. fillCompany calls it before adding any
        // rows.
        prefs = {
            { "REMIS", "O" }, { "TCESP", "O" }, { "JATTCH", "ATT" }, { "CMPTATTC", "511200000" },
            { "CMPTATT", "519000000" }, { "CMPTCEFF", "413000000" }, { "CMPTFEFF", "403000000" },
            { "CMPTEFFE", "511300000" }, { "CMPTVIR", "580000000" }, { "ECARTE", "665000000" },
            { "ECARTPB", "758000000" }, { "ECARTPM", "658000000" }, { "ECARTC", "666000000" },
        };
    }

    // Every callback captures this, so the environment must not outlive the fixture. Company ini
    // writes land in the same ini map that the reads use.
    fo::transfer::TransferEnvironment environment()
    {
        fo::transfer::TransferEnvironment env;
        env.database = db;
        env.getPref = [this](const QString& k) { return prefs.value(k); };
        env.readCompanyIni = [this](const QString& s, const QString& k) { return ini.value(s + QLatin1Char('|') + k); };
        env.writeCompanyIni = [this](const QString& s, const QString& k, const QString& v) { ini[s + QLatin1Char('|') + k] = v; };
        env.findThirdParty = [](const QString&, const QString& type, const QString& code, const QString&) {
            fo::transfer::ThirdPartyFound f;
            static const QMap<QString, QPair<QString, QString>> known {
                { QStringLiteral("C1"), { QStringLiteral("411000001"), QStringLiteral("Dupont Bâtiment") } },
                { QStringLiteral("C2"), { QStringLiteral("411000002"), QStringLiteral("Martin & Fils") } },
                { QStringLiteral("F1"), { QStringLiteral("401000001"), QStringLiteral("Béton Plus") } },
            };
            // A code is found only if it is one of the three known ones and its kind matches: F
            // codes only for type "F", the others only for any other type. C9 and F1 asked as "C"
            // are not found.
            if (!known.contains(code) || (type == QLatin1String("F")) != code.startsWith(QLatin1Char('F')))
                return f;
            f.found = true;
            f.account = known[code].first;
            f.name = known[code].second;
            f.code = code;
            return f;
        };
        env.findJournal = [this](const QString& code) {
            fo::transfer::JournalFound j;
            // The journal code is spliced into the SQL text as a quoted literal.
            auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM Journaux WHERE Code = '%1'").arg(code), fo::dao::dbOpenSnapshot);
            // An unknown journal comes back with found left false.
            if (rs->isEOF())
                return j;
            j.found = true;
            j.account = rs->value(QStringLiteral("CMPT")).toString();
            j.name = rs->value(QStringLiteral("Nom")).toString();
            j.counterpart = rs->value(QStringLiteral("FlContrepartie")).toBool();
            return j;
        };
        env.retentionAccount = [] { return QString(); };
        env.accountingAppTitle = [] { return QStringLiteral("Compta"); };
        // The third argument is ignored, and the answer is always 1, so no prompt ever waits
        // during a test.
        env.showMessage = [this](const QString& text, const QString& title, const QString&) {
            messages << text + QLatin1Char('|') + title;
            return 1;
        };
        env.logAction = [this](const QString& o, const QString& a) { logged << o + QLatin1Char('|') + a; };
        env.companyFolder = folder;
        return env;
    }

    void addJournal(const char* code, const char* account, const char* name, bool counterpart)
    {
        auto rs = db->OpenRecordset(QStringLiteral("Journaux"), fo::dao::dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("Code"), Variant(code));
        rs->setValue(QStringLiteral("CMPT"), Variant(account));
        rs->setValue(QStringLiteral("Nom"), Variant(QString::fromUtf8(name)));
        rs->setValue(QStringLiteral("FlContrepartie"), Variant(counterpart));
        rs->Update();
    }

    // Sets every column from the row. montantpointe is left to its default, and link adds to it.
    qint32 addPayment(const PaymentRow& p)
    {
        auto rs = db->OpenRecordset(QStringLiteral("Reglement"), fo::dao::dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("TypeTiers"), Variant(p.typeTiers));
        rs->setValue(QStringLiteral("Code"), Variant(p.code));
        rs->setValue(QStringLiteral("ModeP"), Variant(p.modeP));
        rs->setValue(QStringLiteral("Journal"), Variant(p.journal));
        rs->setValue(QStringLiteral("MontantDev"), Variant(p.amount));
        rs->setValue(QStringLiteral("DateR"), Variant(p.dateR));
        rs->setValue(QStringLiteral("DateE"), Variant(p.dateE));
        rs->setValue(QStringLiteral("Refdoc"), Variant(p.refdoc));
        rs->setValue(QStringLiteral("Libelle"), Variant(p.libelle));
        rs->setValue(QStringLiteral("Cheque"), Variant(p.cheque));
        rs->setValue(QStringLiteral("CodeDevise"), Variant(p.devise));
        rs->setValue(QStringLiteral("typeecart"), Variant(p.typeEcart));
        rs->setValue(QStringLiteral("Numremise"), Variant(p.numRemise));
        rs->setValue(QStringLiteral("TypeRemise"), Variant(p.typeRemise));
        rs->setValue(QStringLiteral("FlImpaye"), Variant(p.flImpaye));
        rs->setValue(QStringLiteral("FlAvoir"), Variant(p.flAvoir));
        rs->setValue(QStringLiteral("flrembourse"), Variant(p.flRembourse));
        rs->Update();
        // Moves back to the row just added so that its generated NumRgl can be read and returned.
        rs->setBookmark(rs->LastModified());
        return rs->value(QStringLiteral("NumRgl")).toLong();
    }

    // A due date of the payment's third party settled by the payment: MontantRgl in the payment's
    // currency, MontantECh in the due date's.
    void link(qint32 numRgl, const char* montantRgl, const char* montantEch, const QString& devise = QStringLiteral("E"))
    {
        // The due date is always a customer's. Both its amount and its settled amount are
        // montantEch, so the link settles it fully.
        auto due = db->OpenRecordset(QStringLiteral("Echeance"), fo::dao::dbOpenTable);
        due->AddNew();
        due->setValue(QStringLiteral("TypeTiers"), Variant("C"));
        due->setValue(QStringLiteral("CodeDevise"), Variant(devise));
        due->setValue(QStringLiteral("MontantDev"), Variant(money(montantEch)));
        due->setValue(QStringLiteral("montantRglDev"), Variant(money(montantEch)));
        due->Update();
        due->setBookmark(due->LastModified());
        const qint32 numEch = due->value(QStringLiteral("NumEch")).toLong();
        auto l = db->OpenRecordset(QStringLiteral("Lien"), fo::dao::dbOpenTable);
        l->AddNew();
        l->setValue(QStringLiteral("NumRgl"), Variant(numRgl));
        l->setValue(QStringLiteral("NumEch"), Variant(numEch));
        l->setValue(QStringLiteral("MontantRgl"), Variant(money(montantRgl)));
        l->setValue(QStringLiteral("MontantECh"), Variant(money(montantEch)));
        l->Update();
        // The decimal comma is turned into a point for the SQL literal: "655,96" is added as
        // 655.96.
        db->Execute(QStringLiteral("UPDATE Reglement SET montantpointe = montantpointe + %1 WHERE NumRgl = %2")
                        .arg(QString::fromLatin1(montantRgl).replace(QLatin1Char(','), QLatin1Char('.')))
                        .arg(numRgl));
    }

    void addRemittance(qint32 numero, const char* mode, fo::vb::Date date, const char* amount, const char* bank,
        const char* cashDesk = "", const char* option = "")
    {
        // The currency is always "E". The cash desk and the option stay empty unless they are
        // given.
        auto rs = db->OpenRecordset(QStringLiteral("Remise"), fo::dao::dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("Numero"), Variant(numero));
        rs->setValue(QStringLiteral("Date"), Variant(date));
        rs->setValue(QStringLiteral("Montant"), Variant(money(amount)));
        rs->setValue(QStringLiteral("ModeP"), Variant(mode));
        rs->setValue(QStringLiteral("Banque"), Variant(bank));
        rs->setValue(QStringLiteral("caisse"), Variant(cashDesk));
        rs->setValue(QStringLiteral("Option"), Variant(option));
        rs->setValue(QStringLiteral("Devise"), Variant("E"));
        rs->Update();
    }

    long count(const QString& sql)
    {
        auto rs = db->OpenRecordset(sql, fo::dao::dbOpenSnapshot);
        // Returns the first column of the first row, or 0 when the query yields no rows.
        return rs->isEOF() ? 0 : rs->value(0).toLong();
    }

    // Every mode, differences, an unpaid card, a Franc payment and an amount above the file limit,
    // for a company that manages remittances.
    void fillCompany()
    {
        companyPreferences();
        PaymentRow p;
        // A cheque remitted (remittance 1) since the last transfer.
        p = {};
        p.code = "C1"; p.modeP = "C"; p.amount = money("100"); p.refdoc = "FA001"; p.cheque = "1234567"; p.numRemise = 1;
        // The payment's number from addPayment feeds link, so the link and the due date attach to
        // this payment.
        link(addPayment(p), "100", "100");
        addRemittance(1, "C", day(12), "100", "BQ");
        // A cheque not remitted with a discount: to the waiting journal.
        p = {};
        p.code = "C2"; p.modeP = "C"; p.amount = money("98"); p.refdoc = "FA002"; p.typeEcart = "E";
        // 98 paid against 100 due, with the difference typed "E".
        link(addPayment(p), "98", "100");
        // A card above the file's limit.
        p = {};
        p.code = "C1"; p.modeP = "B"; p.amount = money("250000000000"); p.refdoc = "FA003";
        addPayment(p);
        // An unpaid card.
        p = {};
        p.code = "C2"; p.modeP = "B"; p.amount = money("40"); p.refdoc = "FA004"; p.flImpaye = true; p.dateR = day(6);
        addPayment(p);
        // A card with a profit: 101 against 100.
        p = {};
        p.code = "C2"; p.modeP = "B"; p.amount = money("101"); p.refdoc = "FA005"; p.typeEcart = "P"; p.dateR = day(7);
        // 101 paid against 100 due, with the difference typed "P".
        link(addPayment(p), "101", "100");
        // Two cash payments of one day, merged.
        p = {};
        p.code = "C2"; p.modeP = "E"; p.journal = "CA"; p.amount = money("50"); p.refdoc = "FA006";
        addPayment(p);
        // p is not reset, so the second cash payment keeps mode E, journal CA and the dates. Only
        // its code, amount and reference change.
        p.code = "C1"; p.amount = money("30"); p.refdoc = "FA007";
        addPayment(p);
        // A cash remittance from the cash desk to the bank.
        addRemittance(2, "E", day(15), "80", "BQ", "CA");
        // A supplier transfer, remitted.
        p = {};
        p.typeTiers = "F"; p.code = "F1"; p.modeP = "V"; p.amount = money("1000"); p.refdoc = "FF100"; p.numRemise = 3;
        addPayment(p);
        // A direct debit, remitted.
        p = {};
        p.code = "C1"; p.modeP = "P"; p.amount = money("200"); p.refdoc = "FA008"; p.numRemise = 4;
        addPayment(p);
        // A bill of exchange remitted (remittance 5, on its date).
        p = {};
        p.code = "C2"; p.modeP = "L"; p.amount = money("500"); p.refdoc = "FA009"; p.numRemise = 5; p.typeRemise = "E";
        addPayment(p);
        addRemittance(5, "L", day(20), "500", "BQ");
        // A drawn bill remitted.
        p = {};
        p.code = "C1"; p.modeP = "T"; p.amount = money("300"); p.refdoc = "FA010"; p.numRemise = 6; p.typeRemise = "C";
        addPayment(p);
        addRemittance(6, "T", day(21), "300", "BQ");
        // A payment in Francs of a due date in Euros.
        p = {};
        p.code = "C1"; p.modeP = "V"; p.amount = money("655,96"); p.devise = "F"; p.refdoc = "FA011"; p.numRemise = 7;
        // 655,96 in currency F settles a due date of 100 in euros.
        link(addPayment(p), "655,96", "100");
        // A customer the linked application does not know.
        p = {};
        p.code = "C9"; p.modeP = "V"; p.amount = money("10"); p.refdoc = "FA012"; p.numRemise = 8;
        // C9 is not in findThirdParty's table, so this payment's third party is not found.
        addPayment(p);
    }

    // Drawn bills of both kinds of remittance on a counterpart journal, moved as totals.
    void addCounterpartDrawnBills()
    {
        // Sets the preference this case needs. Calling companyPreferences afterwards would erase
        // it.
        prefs[QStringLiteral("JATTTR")] = QStringLiteral("ATR");
        PaymentRow p;
        // Remittance 13 is of kind "C" and remittance 14 of kind "E". Each holds two drawn bills
        // on the counterpart journal BQC.
        for (const auto& [numero, kind] : { std::pair { 13, "C" }, std::pair { 14, "E" } }) {
            for (const char* amount : { "120", "80,25" }) {
                p = {};
                p.code = "C2"; p.modeP = "T"; p.journal = "BQC"; p.amount = money(amount); p.refdoc = "FA020";
                p.numRemise = numero; p.typeRemise = kind;
                addPayment(p);
            }
            // Each remittance's total 200,25 equals its two bills, 120 + 80,25. Its option carries
            // the same kind as the bills' TypeRemise.
            addRemittance(numero, "T", day(22), "200,25", "BQC", "", kind);
        }
    }
};

} // namespace fotest
