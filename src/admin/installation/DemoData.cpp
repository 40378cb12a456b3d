// Demo company generation: amounts in exact currency, links and totals built together.
#include "admin/installation/DemoData.h"

#include "admin/installation/InstallationData.h"
#include "app/company/CompanyFolders.h"
#include "app/preferences/PreferenceStore.h"
#include "link/SourceApplications.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/Currency.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"
#include "platform/vb/Variant.h"
#include "platform/win/CodePage.h"
#include "platform/win/PrivateProfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <random>
#include <vector>

namespace fo::admin {

namespace {

// A third party; type "C" is a customer and "F" a supplier, as the invoice labels and the master's
// tables show.
struct Party {
    const char* type;
    const char* code;
    const char* account;
    const char* name;
};

// A party's position here is its number in DueDate and Payment, and indexes partyBanks and
// addresses too, so the three tables keep the same order and length.
const Party parties[] = {
    { "C", "DUPONT", "411DUPON", "Dupont Promotion" },
    { "C", "MAIRIEVB", "411MAIRI", "Mairie de Villebois" },
    { "C", "SCIJARD", "411SCIJA", "SCI Les Jardins" },
    { "C", "HLMEST", "411HLMES", "Office HLM de l'Est" },
    { "C", "MARTIN", "411MARTI", "M. et Mme Martin" },
    { "F", "LAFARGE", "401LAFAR", "Ciments Lafarge" },
    { "F", "POINTP", "401POINT", "Point P Matériaux" },
    { "F", "LOCAMAT", "401LOCAM", "Locamat Location" },
};

// Each party's bank: bank, branch, account, key, domiciliation.
struct PartyBank {
    const char* bank;
    const char* branch;
    const char* account;
    const char* key;
    const char* domiciliation;
};

const PartyBank partyBanks[] = {
    { "10278", "01000", "00020012345", "51", "CCM STRASBOURG" },
    { "30003", "02340", "00050123456", "62", "SG VILLEBOIS" },
    { "10207", "00017", "04012345678", "86", "BP STRASBOURG" },
    { "30004", "00870", "00010987654", "65", "BNP METZ" },
    { "13335", "00301", "08123456789", "61", "CE MOLSHEIM" },
    { "30066", "10021", "00010234567", "03", "CIC STRASBOURG" },
    { "10278", "01020", "00031234567", "39", "CCM SCHILTIGHEIM" },
    { "11006", "00010", "32145698700", "15", "CA COLMAR" },
};

// The payment modes that due dates draw from; "C" marks cheques, which are numbered and remitted,
// while L, P, V and T carry the payer's bank.
const char* const modes = "CVLPT";

// One due date; settled is the sum of its links, and numEch the counter the engine gives its row
// once inserted.
struct DueDate {
    int party;
    int number; // document number
    vb::Date issued, due;
    vb::Currency amount, settled;
    QString mode;
    int numEch = 0;
};

// A share of a payment set against one due date.
struct Link {
    int dueDate; // index in the due dates
    vb::Currency amount;
};

// amount is what was paid and matched what its links cover; they are equal except for down
// payments, whose matched stays 0.
struct Payment {
    int party;
    vb::Date paid;
    vb::Currency amount, matched;
    QString mode;
    bool downPayment = false;
    std::vector<Link> links;
    int numRgl = 0;
    int remittance = 0; // its remittance's number, 0 while it waits for one
};

// A batch of remitted cheques; numbers start at 1 and follow each other, so remittances[n - 1] is
// number n.
struct Remittance {
    int number = 0;
    vb::Date date;
    vb::Currency amount;
};

// Customer cheques go to the bank in small batches a couple of days after they came in; those of
// the last month (at least the last three) still wait for the next remittance.
std::vector<Remittance> remitCheques(std::vector<Payment>& payments, vb::Date madeOn)
{
    // Only customers' cheques are remitted; the stable sort by payment day keeps generation order
    // among cheques of the same day.
    std::vector<int> cheques;
    for (int i = 0; i < static_cast<int>(payments.size()); ++i)
        if (QLatin1String(parties[payments[i].party].type) == QLatin1String("C") && payments[i].mode == QLatin1String("C"))
            cheques.push_back(i);
    std::stable_sort(cheques.begin(), cheques.end(),
        [&](int a, int b) { return payments[a].paid.serial() < payments[b].paid.serial(); });
    // With 10 cheques of which 8 are older than 30 days, remitted is 8, then capped at 10 - 3 = 7,
    // so the three newest wait. Batches of three give remittances 1 (cheques 0 to 2), 2 (3 to 5)
    // and 3 (cheque 6).
    const double waitingFrom = madeOn.datePart().serial() - 30;
    size_t remitted = 0;
    while (remitted < cheques.size() && payments[cheques[remitted]].paid.serial() < waitingFrom)
        ++remitted;
    remitted = std::min(remitted, cheques.size() - std::min<size_t>(3, cheques.size()));
    std::vector<Remittance> remittances;
    for (size_t first = 0; first < remitted; first += 3) {
        const size_t end = std::min(first + 3, remitted);
        Remittance r;
        r.number = static_cast<int>(remittances.size()) + 1;
        // Dated two days after the batch's last cheque, but never after the day the demo is made.
        r.date = vb::Date(std::min(payments[cheques[end - 1]].paid.serial() + 2, madeOn.datePart().serial()));
        for (size_t k = first; k < end; ++k) {
            payments[cheques[k]].remittance = r.number;
            r.amount += payments[cheques[k]].amount;
        }
        remittances.push_back(r);
    }
    return remittances;
}

QString masterLetter()
{
    return QStringLiteral("E");
}

QString documentCode(int number)
{
    // Six digits padded with zeros: 1001 gives "FA001001".
    return QStringLiteral("FA%1").arg(number, 6, 10, QLatin1Char('0'));
}

// Addresses of the demo's third parties in the master application, by party.
struct PartyAddress {
    const char* civility;
    const char* street;
    const char* postcode;
    const char* town;
    const char* phone;
};

// Parallel to parties: the same position gives the same third party.
const PartyAddress addresses[] = {
    { "Société", "4, allée des Tilleuls", "67100", "STRASBOURG", "03 88 11 22 33" },
    { "Mairie", "Place de la Mairie", "67250", "VILLEBOIS", "03 88 44 55 66" },
    { "SCI", "18, rue du Parc", "67200", "STRASBOURG", "03 88 77 88 99" },
    { "Office", "2, boulevard de l'Europe", "67300", "SCHILTIGHEIM", "03 88 12 34 56" },
    { "M. et Mme", "7, chemin des Vignes", "67120", "MOLSHEIM", "03 88 65 43 21" },
    { "Société", "Zone industrielle Nord", "67600", "SÉLESTAT", "03 88 98 76 54" },
    { "Société", "21, route de Colmar", "67400", "ILLKIRCH", "03 88 24 68 10" },
    { "Société", "5, rue de l'Industrie", "67800", "HŒNHEIM", "03 88 13 57 91" },
};

// A uniform draw in [low, high] from the generator's raw output, the same on every platform.
int draw(std::mt19937& random, int low, int high)
{
    // mt19937's raw output is fixed by the standard for a given seed, unlike the library's
    // distributions, so one seed gives the same demo everywhere. draw(r, 24, 36) is 24 plus the
    // output modulo 13.
    return low + static_cast<int>(random() % static_cast<quint32>(high - low + 1));
}

vb::Currency cents(qint64 value)
{
    // value counts hundredths, and the raw currency keeps four decimals, hence the factor 100:
    // 15000 gives 150.00.
    return vb::Currency::fromRaw(value * 100);
}

int lastNumber(dao::Recordset& rows, const QString& counter)
{
    // After Update the current row is not the one just added, so the bookmark of the last modified
    // row is used to read the counter the engine gave it.
    rows.setBookmark(rows.LastModified());
    return rows.value(counter).toString().toInt();
}

void addReferenceRows(dao::Database& db)
{
    auto company = db.OpenRecordset(QStringLiteral("DefSte"), dao::dbOpenTable);
    company->AddNew();
    company->setValue(QStringLiteral("Nom"), DemoData::companyName());
    company->setValue(QStringLiteral("Adresse"), QStringLiteral("12, rue des Bâtisseurs"));
    company->setValue(QStringLiteral("CPVille"), QStringLiteral("67000 STRASBOURG"));
    company->setValue(QStringLiteral("Telephone"), QStringLiteral("03 88 00 00 00"));
    company->setValue(QStringLiteral("Monnaie"), QStringLiteral("E"));
    company->Update();

    auto journals = db.OpenRecordset(QStringLiteral("Journaux"), dao::dbOpenTable);
    // The third column marks the cash desk: BQ1 is the bank, CAI the cash desk.
    const char* const rows[][3] = { { "BQ1", "Banque Populaire d'Alsace", "0" }, { "CAI", "Caisse", "1" } };
    for (const auto& row : rows) {
        journals->AddNew();
        journals->setValue(QStringLiteral("Code"), QString::fromUtf8(row[0]));
        journals->setValue(QStringLiteral("Nom"), QString::fromUtf8(row[1]));
        journals->setValue(QStringLiteral("FlCaisse"), vb::Variant(row[2][0] == '1'));
        if (row[2][0] == '0') {
            // The bank of remittance with what its files need: RIB, domiciliation, issuer number.
            journals->setValue(QStringLiteral("Domi"), QStringLiteral("BP ALSACE STRASBOURG"));
            journals->setValue(QStringLiteral("Banque"), QStringLiteral("17807"));
            journals->setValue(QStringLiteral("Guichet"), QStringLiteral("00001"));
            journals->setValue(QStringLiteral("CompteBqe"), QStringLiteral("12345678901"));
            journals->setValue(QStringLiteral("Rib"), QStringLiteral("79"));
            journals->setValue(QStringLiteral("Emet"), QStringLiteral("456789"));
            journals->setValue(QStringLiteral("CMPT"), QStringLiteral("512100000"));
            // What the bank link needs to send the files: subscriber and one card per kind.
            journals->setValue(QStringLiteral("Transpac"), QStringLiteral("DEMO0001"));
            // Each card is "DEMO" padded with blanks to 72 characters.
            for (const char* card : { "CarteParametreLCR", "CarteParametreVIR", "CarteParametrePREL" })
                journals->setValue(QLatin1String(card), QStringLiteral("DEMO").leftJustified(72, QLatin1Char(' ')));
        } else {
            journals->setValue(QStringLiteral("CMPT"), QStringLiteral("530000000"));
        }
        journals->Update();
    }

    auto currencies = db.OpenRecordset(QStringLiteral("DeviseE"), dao::dbOpenTable);
    const char* const devises[][3] = { { "E", "Euro", "EUR" }, { "F", "Franc", "FF" } };
    for (const auto& row : devises) {
        currencies->AddNew();
        currencies->setValue(QStringLiteral("Code"), QString::fromUtf8(row[0]));
        currencies->setValue(QStringLiteral("Nom"), QString::fromUtf8(row[1]));
        currencies->setValue(QStringLiteral("Symbole"), QString::fromUtf8(row[2]));
        currencies->Update();
    }
}

// Declared ahead so generate, which shifts its result in time, can come first.
void generateFrom(quint32 seed, std::vector<DueDate>& dueDates, std::vector<Payment>& payments);

// Due dates and payments of the demo, the same for the company and its master application, moved
// in time as a whole so that the last invoice or payment is of the day the demo is made.
void generate(quint32 seed, std::optional<vb::Date> madeOn, std::vector<DueDate>& dueDates, std::vector<Payment>& payments)
{
    // Example: when the latest invoice or payment falls 10 days before the day the demo is made,
    // every date is moved 10 days later, keeping the gaps between them.
    generateFrom(seed, dueDates, payments);
    double last = 0;
    for (const DueDate& due : dueDates)
        last = std::max(last, due.issued.serial());
    for (const Payment& payment : payments)
        last = std::max(last, payment.paid.serial());
    const double shift = (madeOn ? *madeOn : vb::Today()).datePart().serial() - last;
    for (DueDate& due : dueDates) {
        due.issued = vb::Date(due.issued.serial() + shift);
        due.due = vb::Date(due.due.serial() + shift);
    }
    for (Payment& payment : payments)
        payment.paid = vb::Date(payment.paid.serial() + shift);
}

void generateFrom(quint32 seed, std::vector<DueDate>& dueDates, std::vector<Payment>& payments)
{
    // Seeded once: the order of draws below is what makes a seed repeatable, so adding or moving a
    // draw changes every demo made from that seed.
    std::mt19937 random(seed);
    const vb::Date start = vb::DateSerial(2026, 1, 5);
    int invoice = 1000;

    for (int p = 0; p < static_cast<int>(std::size(parties)); ++p) {
        // Each party gets 24 to 36 invoices numbered from 1001, issued within 320 days of the
        // start and due 30 or 60 days later, for 150.00 to 25000.00.
        const int count = draw(random, 24, 36);
        for (int i = 0; i < count; ++i) {
            DueDate due;
            due.party = p;
            due.number = ++invoice;
            due.issued = vb::Date(start.serial() + draw(random, 0, 320));
            due.due = vb::Date(due.issued.serial() + 30 * draw(random, 1, 2));
            due.amount = cents(draw(random, 15000, 2500000));
            due.mode = QString(QLatin1Char(modes[draw(random, 0, 4)]));
            dueDates.push_back(due);
        }
    }

    // Payments walk each party's due dates: most are settled, some in part, some by one payment
    // for two of them; a few down payments stay unmatched.
    for (int p = 0; p < static_cast<int>(std::size(parties)); ++p) {
        std::vector<int> own;
        for (int d = 0; d < static_cast<int>(dueDates.size()); ++d)
            if (dueDates[d].party == p)
                own.push_back(d);
        // roll 75 to 99 leaves the due date open; below 15 one payment settles this one and the
        // next; below 60 a full payment; 60 to 74 a part. A roll below 15 on the party's last due
        // date falls to a full payment.
        for (size_t k = 0; k < own.size(); ++k) {
            const int roll = draw(random, 0, 99);
            if (roll >= 75)
                continue; // still open
            Payment payment;
            payment.party = p;
            payment.mode = dueDates[own[k]].mode;
            // Paid from 5 days before to 20 days after the due day, in the due date's mode.
            payment.paid = vb::Date(dueDates[own[k]].due.serial() + draw(random, -5, 20));
            // Keeps three sums in step: the link, the due date's settled amount and the payment's
            // matched amount.
            auto settle = [&](int d, vb::Currency part) {
                payment.links.push_back({ d, part });
                dueDates[d].settled += part;
                payment.matched += part;
            };
            if (roll < 15 && k + 1 < own.size()) {
                settle(own[k], dueDates[own[k]].amount);
                settle(own[k + 1], dueDates[own[k + 1]].amount);
                // The next due date is settled already, so the loop skips it.
                ++k;
                payment.amount = payment.matched;
            } else if (roll < 60) {
                settle(own[k], dueDates[own[k]].amount);
                payment.amount = payment.matched;
            } else {
                // A part paid: between a tenth and nine tenths, in whole cents.
                const qint64 total = dueDates[own[k]].amount.raw() / 100;
                // Integer division keeps whole cents: 123.45 is 12345 cents, and three tenths give
                // 3703 cents, 37.03.
                settle(own[k], cents(total * draw(random, 1, 9) / 10));
                payment.amount = payment.matched;
            }
            payments.push_back(payment);
        }
        // Every party gets one transfer down payment of 500.00 to 5000.00, with no links.
        Payment advance;
        advance.party = p;
        advance.downPayment = true;
        advance.mode = QStringLiteral("V");
        advance.paid = vb::Date(start.serial() + draw(random, 0, 300));
        advance.amount = cents(draw(random, 50000, 500000));
        payments.push_back(advance);
    }
}

} // namespace

void DemoData::fillCompany(dao::Database& db, quint32 seed, std::optional<vb::Date> madeOn)
{
    std::vector<DueDate> dueDates;
    std::vector<Payment> payments;
    generate(seed, madeOn, dueDates, payments);
    // Computed before the rows are written, since payments need their remittance number and date.
    const std::vector<Remittance> remittances = remitCheques(payments, madeOn ? *madeOn : vb::Today());

    // All tables are written in one transaction of the engine's workspace: any error rolls back
    // every row before it is rethrown.
    dao::Workspace& ws = dao::DBEngine::instance().Workspaces();
    ws.BeginTrans();
    try {
        addReferenceRows(db);
        // Due dates come first, then payments, remittances and links, because each link needs the
        // NumEch and NumRgl counters given on insert.
        auto echeances = db.OpenRecordset(QStringLiteral("Echeance"), dao::dbOpenTable);
        for (DueDate& due : dueDates) {
            const Party& party = parties[due.party];
            const QString document = documentCode(due.number);
            echeances->AddNew();
            echeances->setValue(QStringLiteral("TypeTiers"), QString::fromUtf8(party.type));
            echeances->setValue(QStringLiteral("Code"), QString::fromUtf8(party.code));
            echeances->setValue(QStringLiteral("Compte"), QString::fromUtf8(party.account));
            echeances->setValue(QStringLiteral("Provapp"), masterLetter());
            echeances->setValue(QStringLiteral("provFic"), QStringLiteral("F"));
            echeances->setValue(QStringLiteral("NumGest"), document);
            echeances->setValue(QStringLiteral("Numero"), vb::Variant(int16_t(1)));
            echeances->setValue(QStringLiteral("Refdoc"), document);
            echeances->setValue(QStringLiteral("DateP"), due.issued);
            echeances->setValue(QStringLiteral("DateE"), due.due);
            echeances->setValue(QStringLiteral("Libelle"),
                (QLatin1String(party.type) == QLatin1String("C") ? QStringLiteral("Facture ") : QStringLiteral("Facture fournisseur "))
                    + document + QStringLiteral(" - ") + QString::fromUtf8(party.name));
            echeances->setValue(QStringLiteral("ModeP"), due.mode);
            echeances->setValue(QStringLiteral("Journal"), QStringLiteral("BQ1"));
            echeances->setValue(QStringLiteral("CodeDevise"), QStringLiteral("E"));
            echeances->setValue(QStringLiteral("MontantDev"), due.amount);
            echeances->setValue(QStringLiteral("MontantInteret"), vb::Currency());
            echeances->setValue(QStringLiteral("montantRglDev"), due.settled);
            echeances->setValue(QStringLiteral("datedermodif"), due.issued);
            echeances->Update();
            // Kept in the due date so the links below can name its row.
            due.numEch = lastNumber(*echeances, QStringLiteral("NumEch"));
        }

        auto reglements = db.OpenRecordset(QStringLiteral("Reglement"), dao::dbOpenTable);
        int cheque = 4000000;
        for (Payment& payment : payments) {
            const Party& party = parties[payment.party];
            reglements->AddNew();
            reglements->setValue(QStringLiteral("TypeTiers"), QString::fromUtf8(party.type));
            reglements->setValue(QStringLiteral("Code"), QString::fromUtf8(party.code));
            reglements->setValue(QStringLiteral("Compte"), QString::fromUtf8(party.account));
            reglements->setValue(QStringLiteral("Provapp"), masterLetter());
            reglements->setValue(QStringLiteral("DateR"), payment.paid);
            // A remitted cheque is cashed at its remittance's date.
            reglements->setValue(QStringLiteral("DateE"),
                payment.remittance ? remittances[size_t(payment.remittance - 1)].date : payment.paid);
            reglements->setValue(QStringLiteral("DateA"), payment.paid);
            reglements->setValue(QStringLiteral("ModeP"), payment.mode);
            reglements->setValue(QStringLiteral("Journal"), QStringLiteral("BQ1"));
            reglements->setValue(QStringLiteral("CodeDevise"), QStringLiteral("E"));
            reglements->setValue(QStringLiteral("MontantDev"), payment.amount);
            reglements->setValue(QStringLiteral("montantpointe"), payment.matched);
            reglements->setValue(QStringLiteral("HsPlace"), QStringLiteral("S"));
            reglements->setValue(QStringLiteral("FlAcompte"), vb::Variant(payment.downPayment));
            // Cheques of customers and suppliers share one count, from 4000001 upward.
            if (payment.mode == QLatin1String("C"))
                reglements->setValue(QStringLiteral("Cheque"), QString::number(++cheque));
            if (payment.remittance) {
                // TypeRemise is set only with a remittance number, so waiting cheques have
                // neither.
                reglements->setValue(QStringLiteral("Numremise"), vb::Variant(int32_t(payment.remittance)));
                reglements->setValue(QStringLiteral("TypeRemise"), QStringLiteral("S"));
            }
            // Bills, transfers and debits carry the payer's bank: their bank files need it.
            if (payment.mode == QLatin1String("L") || payment.mode == QLatin1String("P")
                || payment.mode == QLatin1String("V") || payment.mode == QLatin1String("T")) {
                const PartyBank& bank = partyBanks[payment.party];
                reglements->setValue(QStringLiteral("Rib1"), QString::fromUtf8(bank.bank));
                reglements->setValue(QStringLiteral("Rib2"), QString::fromUtf8(bank.branch));
                reglements->setValue(QStringLiteral("Rib3"), QString::fromUtf8(bank.account));
                reglements->setValue(QStringLiteral("Rib4"), QString::fromUtf8(bank.key));
                reglements->setValue(QStringLiteral("Domi"), QString::fromUtf8(bank.domiciliation));
            }
            reglements->setValue(QStringLiteral("Libelle"),
                (payment.downPayment ? QStringLiteral("Acompte ") : QStringLiteral("Règlement "))
                    + QString::fromUtf8(party.name));
            reglements->setValue(QStringLiteral("datedermodif"), payment.paid);
            reglements->Update();
            // Read back for the links, as for NumEch.
            payment.numRgl = lastNumber(*reglements, QStringLiteral("NumRgl"));
        }

        auto remises = db.OpenRecordset(QStringLiteral("Remise"), dao::dbOpenTable);
        for (const Remittance& r : remittances) {
            remises->AddNew();
            remises->setValue(QStringLiteral("Numero"), vb::Variant(int32_t(r.number)));
            remises->setValue(QStringLiteral("Date"), r.date);
            remises->setValue(QStringLiteral("Montant"), r.amount);
            remises->setValue(QStringLiteral("ModeP"), QStringLiteral("C"));
            remises->setValue(QStringLiteral("Banque"), QStringLiteral("BQ1"));
            remises->setValue(QStringLiteral("FlTransfert"), vb::Variant(false));
            remises->setValue(QStringLiteral("Option"), QStringLiteral("S"));
            remises->setValue(QStringLiteral("Devise"), QStringLiteral("E"));
            remises->Update();
        }

        auto liens = db.OpenRecordset(QStringLiteral("Lien"), dao::dbOpenTable);
        for (const Payment& payment : payments) {
            for (const Link& link : payment.links) {
                liens->AddNew();
                // Both amounts are the link's share, so a part paid links only what was paid.
                liens->setValue(QStringLiteral("NumRgl"), vb::Variant(int32_t(payment.numRgl)));
                liens->setValue(QStringLiteral("NumEch"), vb::Variant(int32_t(dueDates[link.dueDate].numEch)));
                liens->setValue(QStringLiteral("MontantRgl"), link.amount);
                liens->setValue(QStringLiteral("MontantECh"), link.amount);
                liens->Update();
            }
        }
        ws.CommitTrans();
    } catch (...) {
        ws.Rollback();
        throw;
    }
}

void DemoData::fillMaster(dao::Database& master, quint32 seed, std::optional<vb::Date> madeOn)
{
    // The same seed and day as fillCompany give the same due dates, so the master's invoices match
    // the company's; remittances are not needed here.
    std::vector<DueDate> dueDates;
    std::vector<Payment> payments;
    generate(seed, madeOn, dueDates, payments);

    // Each third party's balance in the master is what it still owes or is owed.
    std::vector<vb::Currency> balances(std::size(parties));
    for (const DueDate& due : dueDates)
        balances[due.party] += due.amount - due.settled;

    dao::Workspace& ws = dao::DBEngine::instance().Workspaces();
    ws.BeginTrans();
    try {
        auto company = master.OpenRecordset(QStringLiteral("Defste"), dao::dbOpenTable);
        company->AddNew();
        company->setValue(QStringLiteral("RS"), companyName());
        company->setValue(QStringLiteral("Adr"), QStringLiteral("12, rue des Bâtisseurs"));
        company->setValue(QStringLiteral("CP"), QStringLiteral("67000"));
        company->setValue(QStringLiteral("Ville"), QStringLiteral("STRASBOURG"));
        company->setValue(QStringLiteral("Siret"), QStringLiteral("123 456 789 00012"));
        company->setValue(QStringLiteral("Tel"), QStringLiteral("03 88 00 00 00"));
        company->setValue(QStringLiteral("APE"), QStringLiteral("4120A"));
        company->setValue(QStringLiteral("DecPTot"), vb::Variant(int16_t(2)));
        company->setValue(QStringLiteral("DossierEuro"), vb::Variant(true));
        company->Update();
        auto accounts = master.OpenRecordset(QStringLiteral("DefSteCompta"), dao::dbOpenTable);
        accounts->AddNew();
        accounts->setValue(QStringLiteral("CompteRG"), QStringLiteral("4117"));
        accounts->Update();

        auto customers = master.OpenRecordset(QStringLiteral("Client"), dao::dbOpenTable);
        auto suppliers = master.OpenRecordset(QStringLiteral("Fournisseur"), dao::dbOpenTable);
        for (size_t p = 0; p < std::size(parties); ++p) {
            const Party& party = parties[p];
            const PartyAddress& address = addresses[p];
            const bool customer = QLatin1String(party.type) == QLatin1String("C");
            // Customers and suppliers go to different tables whose column names differ, such as Cp
            // and CP.
            dao::Recordset& rows = customer ? *customers : *suppliers;
            rows.AddNew();
            rows.setValue(QStringLiteral("Code"), QString::fromUtf8(party.code));
            rows.setValue(QStringLiteral("Compte"), QString::fromUtf8(party.account));
            rows.setValue(QStringLiteral("Nom"), QString::fromUtf8(party.name));
            rows.setValue(QStringLiteral("Civilite"), QString::fromUtf8(address.civility));
            rows.setValue(QStringLiteral("Adr"), QString::fromUtf8(address.street));
            rows.setValue(customer ? QStringLiteral("Cp") : QStringLiteral("CP"), QString::fromUtf8(address.postcode));
            rows.setValue(QStringLiteral("Ville"), QString::fromUtf8(address.town));
            rows.setValue(QStringLiteral("Tel"), QString::fromUtf8(address.phone));
            if (customer) {
                rows.setValue(QStringLiteral("Pays"), QStringLiteral("FRANCE"));
                rows.setValue(QStringLiteral("CalculEuro"), vb::Variant(true));
                const PartyBank& bank = partyBanks[p];
                rows.setValue(QStringLiteral("CodeBanque"), QString::fromUtf8(bank.bank));
                rows.setValue(QStringLiteral("Guichet"), QString::fromUtf8(bank.branch));
                rows.setValue(QStringLiteral("CompteBanque"), QString::fromUtf8(bank.account));
                rows.setValue(QStringLiteral("CleRib"), QString::fromUtf8(bank.key));
                rows.setValue(QStringLiteral("Domiciliation"), QString::fromUtf8(bank.domiciliation));
            }
            // The balance computed above for this party.
            rows.setValue(QStringLiteral("Solde"), balances[p]);
            rows.Update();
        }

        auto invoices = master.OpenRecordset(QStringLiteral("Facture"), dao::dbOpenTable);
        auto supplierInvoices = master.OpenRecordset(QStringLiteral("FactureFour"), dao::dbOpenTable);
        for (const DueDate& due : dueDates) {
            const Party& party = parties[due.party];
            const bool customer = QLatin1String(party.type) == QLatin1String("C");
            // Customer and supplier invoices differ in their party column, and only customers'
            // carry the name.
            dao::Recordset& rows = customer ? *invoices : *supplierInvoices;
            rows.AddNew();
            rows.setValue(QStringLiteral("Code"), documentCode(due.number));
            rows.setValue(customer ? QStringLiteral("CodeClient") : QStringLiteral("CodeFou"), QString::fromUtf8(party.code));
            if (customer)
                rows.setValue(QStringLiteral("Nom"), QString::fromUtf8(party.name));
            rows.setValue(QStringLiteral("Date"), due.issued);
            rows.setValue(QStringLiteral("NetAPayer"), due.amount);
            rows.setValue(QStringLiteral("CalculEuro"), vb::Variant(true));
            rows.setValue(QStringLiteral("EcheanceCreeDansFondra"), vb::Variant(true));
            rows.Update();
        }
        ws.CommitTrans();
    } catch (...) {
        ws.Rollback();
        throw;
    }
}

QString DemoData::applicationProfileText()
{
    // Lines end with CR LF; the profile of the installation comes first, then the demo's station
    // and company.
    return InstallationData::applicationProfileText() + QStringLiteral("00=") + stationIdentifier()
        + QStringLiteral("\r\n\r\n[Poste : 00]\r\nDerSoc=-") + companyCode() + QStringLiteral("\r\n");
}

// Returns an empty string when everything is written, else the message of the first step that
// failed, which stops there.
QString DemoData::write(const QString& sourceRoot, const QString& dataFolder, quint32 seed)
{
    if (const QString error = InstallationData(sourceRoot).write(dataFolder); !error.isEmpty())
        return error;
    {
        // QSaveFile replaces the file only when commit succeeds, so a failed write leaves no
        // half-written profile.
        QSaveFile profile(QDir(dataFolder).filePath(QStringLiteral("Vestrel.ini")));
        if (!profile.open(QIODevice::WriteOnly) || profile.write(win::toCp1252(applicationProfileText())) < 0
            || !profile.commit())
            return QStringLiteral("Impossible d'écrire Vestrel.ini.");
    }
    if (const QString error = app::CreateCompanyFolder(dataFolder, companyCode(), companyName()); !error.isEmpty())
        return error;
    const QString path = app::FileInFolder(app::CompanyFolderOf(dataFolder, companyCode()), app::companyDatabaseName());
    // Company and master tell the same history, of the same day.
    const vb::Date madeOn = vb::Today();
    try {
        auto db = dao::DBEngine::instance().Workspaces().OpenDatabase(path);
        fillCompany(*db, seed, madeOn);
        // Closed before the preferences and the master are written.
        db->Close();
    } catch (const vb::RuntimeError& error) {
        return companyCode() + QStringLiteral(" : ") + error.description();
    }
    {
        // Every remittance proposes the demo's bank, and cash comes from its cash desk.
        app::PreferenceStore preferences(
            app::CompanyFolderOf(dataFolder, companyCode()), dataFolder, QStringLiteral("00"));
        // The bank keys all get BQ1, the cash keys CAI, the two journals made by addReferenceRows.
        for (const char* key : { "BANQUEP", "BQUECB", "BQUECC", "BQUECL", "BQUECR", "BQUECT", "BQUECP", "BQUECV",
                 "BQUEFV", "BQUEFC", "BQUEFL", "BQUEFT" })
            preferences.PutPref(QLatin1String(key), QStringLiteral("BQ1"));
        for (const char* key : { "CAISSEP", "BQUECE" })
            preferences.PutPref(QLatin1String(key), QStringLiteral("CAI"));
    }

    // The master application: its data folder beside the companies, named in the company profile.
    const InstallationData installation(sourceRoot);
    const QString masterFolder = QDir(dataFolder).filePath(masterFolderName());
    const QString masterPath = QDir(masterFolder).filePath(link::SourceAppDatabase(masterLetter()));
    // mkpath succeeds also when the folder is already there.
    if (!QDir().mkpath(masterFolder))
        return QStringLiteral("Impossible de créer le répertoire ") + masterFolder + QLatin1Char('.');
    if (const QString error = installation.writeLinkedDatabase(masterLetter(), masterPath); !error.isEmpty())
        return error;
    try {
        auto master = dao::DBEngine::instance().Workspaces().OpenDatabase(masterPath);
        fillMaster(*master, seed, madeOn);
        master->Close();
        // The engine's lock file of a database nobody holds any more.
        QFile::remove(QDir(masterFolder).filePath(QFileInfo(masterPath).completeBaseName() + QStringLiteral(".ldb")));
    } catch (const vb::RuntimeError& error) {
        return masterFolderName() + QStringLiteral(" : ") + error.description();
    }
    const QString profile = QDir(QFileInfo(path).absolutePath()).filePath(QStringLiteral("Ste.ini"));
    const QString code = link::SourceAppTitle(masterLetter());
    win::PrivateProfile companyProfile(profile);
    // The AppClient section names the master application, then maps that name to its folder.
    if (!companyProfile.write(QStringLiteral("AppClient"), QStringLiteral("Maitre"), code).ok()
        || !companyProfile.write(QStringLiteral("AppClient"), code, masterFolderName()).ok())
        return QStringLiteral("Impossible d'écrire Ste.ini.");
    return {};
}

} // namespace fo::admin
