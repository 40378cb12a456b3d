// What a linked program may not do through the record objects, member by member: a user without
// the member's right, values of the wrong type, Null or beyond their field's range, unknown codes.
// Each is refused with a reason in Meserreur and writes nothing, whether the automation server or
// the user's program serves the bus. The members come from the objects' own registries (the
// slots of the bus interface, the properties of each kind), so that a new one must be placed here.
#include "AutomationFixture.h"

#include "app/company/CompanySession.h"
#include "app/users/LoginSession.h"
#include "app/users/UserStore.h"
#include "automation/AutomationRecord.h"
#include "automation/AutomationService.h"
#include "automation/RecordProperties.h"
#include "business/ClsJournal.h"
#include "business/RecordServices.h"
#include "core/state/ProgramState.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/Currency.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"
#include "receivables/LinkedBalancePosting.h"

#include <QMetaMethod>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <tuple>

namespace {

using fo::automation::AutomationRecord;
using fo::automation::ClsZodUzu;
using fo::automation::RecordKind;

using fo::vb::Currency;
using fo::vb::Variant;
using Kind = AutomationRecord::Kind;

const Kind allKinds[] = { Kind::DueDate, Kind::Payment, Kind::Journal };

const char* kindName(Kind kind)
{
    return kind == Kind::DueDate ? "due date" : kind == Kind::Payment ? "payment" : "journal";
}

// The texts of a forbidden right, as the record classes give them.
bool isRightRefusal(const QString& text)
{
    return text == "Droit d'accès refusé" || text == "L'accès à cette option ne@vous est pas autorisé.";
}

class AutomationRefusalsTest : public fotest::AutomationFixture {
protected:
    void SetUp() override
    {
        AutomationFixture::SetUp();
        auto db = fo::dao::DBEngine::instance().Workspaces().OpenDatabase(data + "DEMO/Vestrel.mdb");
        fo::app::UserStore users(db);
        ASSERT_TRUE(users.writeUser("ADMIN", "ADM", ""));
        // Every right of the three record classes forbidden.
        ASSERT_TRUE(users.writeUser("SAISIE", "SAI", "/9/10/13/14/16/17/59/61/62/63/"));
        for (const char* type : { "C", "F" }) {
            dueDates[type] = addRow(*db, "Echeance",
                { { "TypeTiers", type }, { "Code", "ZZREF" }, { "Compte", "4ZZREF" }, { "Provapp", "E" },
                    { "provFic", "F" }, { "NumGest", QString("ZZDOC") + type }, { "DateP", day(2026, 1, 5) },
                    { "DateE", day(2026, 2, 5) }, { "ModeP", "C" }, { "CodeDevise", "E" },
                    { "MontantDev", Currency::fromUnits(120) }, { "Libelle", "Echeance refusee" } },
                "NumEch");
            payments[type] = addRow(*db, "Reglement",
                { { "TypeTiers", type }, { "Code", "ZZREF" }, { "Compte", "4ZZREF" }, { "Provapp", "E" },
                    { "provFic", "F" }, { "NumGest", QString("ZZRGL") + type }, { "DateR", day(2026, 2, 1) },
                    { "DateE", day(2026, 2, 1) }, { "DateA", day(2026, 2, 1) }, { "ModeP", "C" }, { "Journal", "BQ1" },
                    { "CodeDevise", "E" }, { "MontantDev", Currency::fromUnits(80) }, { "Libelle", "Reglement refuse" } },
                "NumRgl");
        }
        payments["C2"] = addRow(*db, "Reglement",
            { { "TypeTiers", "C" }, { "Code", "ZZAUTRE" }, { "Compte", "4ZZAUTRE" }, { "Provapp", "E" },
                { "provFic", "F" }, { "NumGest", "ZZRGLC2" }, { "DateR", day(2026, 2, 2) }, { "DateE", day(2026, 2, 2) },
                { "DateA", day(2026, 2, 2) }, { "ModeP", "C" }, { "Journal", "BQ1" }, { "CodeDevise", "E" },
                { "MontantDev", Currency::fromUnits(555) }, { "Libelle", "Autre reglement" } },
            "NumRgl");
        db->Close();
    }
    void TearDown() override
    {
        fo::automation::AutomationHost::instance().setServedByProgram(false);
        fo::app::loginSession().clear();
        AutomationFixture::TearDown();
    }

    static Variant day(int y, int m, int d) { return Variant(fo::vb::DateSerial(y, m, d)); }

    // Every row of the tables a refusal must leave alone, as text.
    static QString stored()
    {
        QString all;
        for (const char* sql : { "SELECT * FROM Echeance ORDER BY NumEch", "SELECT * FROM Reglement ORDER BY NumRgl",
                 "SELECT * FROM Lien ORDER BY NumRgl, NumEch", "SELECT * FROM Journaux ORDER BY Code" }) {
            auto rs = company()->OpenRecordset(sql, fo::dao::dbOpenSnapshot);
            for (; !rs->isEOF(); rs->MoveNext()) {
                for (size_t i = 0; i < rs->Fields().size(); ++i) {
                    const Variant v = rs->value(int(i));
                    // A day beyond the program's dates has no text of its own: its number stands.
                    all += (v.isNull() ? QString("Null")
                                   : v.isDate() ? QString::number(v.dateValue().serial(), 'f', 6)
                                                : v.toString())
                        + '|';
                }
                all += '\n';
            }
        }
        return all;
    }

    // A record object as the bus hands it out: bound to the client's opening.
    std::unique_ptr<AutomationRecord> record(ClsZodUzu& client, Kind kind)
    {
        return AutomationRecord::make(kind, client, QString());
    }

    // A record object on a stored row of the kind (a customer's or a supplier's).
    std::unique_ptr<AutomationRecord> loaded(ClsZodUzu& client, Kind kind, const char* type)
    {
        auto r = record(client, kind);
        const QString id = kind == Kind::DueDate ? QString::number(dueDates[type])
            : kind == Kind::Payment              ? QString::number(payments[type])
                                                 : QString("BQ1");
        EXPECT_TRUE(r->Init(id)) << kindName(kind) << " " << r->Meserreur().toStdString();
        return r;
    }

    std::map<QString, long> dueDates, payments;
};

// The members that write, each called for a user without its right: for due dates, payments and
// journals, a customer's and a supplier's.
using WriteCall = std::function<bool(AutomationRecord&, Kind, const char* type)>;
const std::map<QString, WriteCall>& writingMembers()
{
    static const std::map<QString, WriteCall> members {
        { "Maj",
            [](AutomationRecord& r, Kind, const char*) {
                r.SetPropriete(r.kind() == Kind::Journal ? "vNom" : "vLibelle", QDBusVariant(QString("Change refuse")));
                return r.Maj(true) != fo::business::MajFailed;
            } },
        { "Ecrit",
            [](AutomationRecord& r, Kind, const char*) {
                r.SetPropriete(r.kind() == Kind::Journal ? "vNom" : "vLibelle", QDBusVariant(QString("Ecrit refuse")));
                return r.Ecrit(true);
            } },
        { "Supprime", [](AutomationRecord& r, Kind, const char*) { return r.Supprime(); } },
        { "SupprimePar",
            [](AutomationRecord& r, Kind, const char*) { return r.SupprimePar({ { "Flagverif", false } }); } },
        { "AddMajFacture",
            [](AutomationRecord& r, Kind kind, const char* type) {
                if (kind != Kind::DueDate)
                    return false;
                return r.AddMajFacture({ { "AppProv", "OSTRAL" }, { "ProvFic", "F" }, { "TypeTiers", type },
                    { "IdEch", QString("ZZDOC") + type }, { "Numero", 0 }, { "Mtech", "15" } });
            } },
        { "BasculeVersAutrePiece",
            [](AutomationRecord& r, Kind kind, const char* type) {
                if (kind != Kind::Payment)
                    return false;
                return r.BasculeVersAutrePiece({ { "AppProv", "OSTRAL" }, { "TypeTiers", type }, { "TypePieceOrig", "F" },
                    { "TypePieceDest", "F" }, { "NumGestOrig", QString("ZZRGL") + type },
                    { "NumGestDest", QString("ZZAUTRE") + type } });
            } },
    };
    return members;
}

// The members that take keys, called with one bad key.
using KeyedCall = std::function<bool(AutomationRecord&, const QVariantMap&)>;
const std::map<QString, KeyedCall>& keyedMembers()
{
    static const std::map<QString, KeyedCall> members {
        { "InitPar", [](AutomationRecord& r, const QVariantMap& k) { return r.InitPar(k); } },
        { "Existe", [](AutomationRecord& r, const QVariantMap& k) { return r.Existe(k); } },
        { "Lit", [](AutomationRecord& r, const QVariantMap& k) { return r.Lit(k); } },
        { "Positionne", [](AutomationRecord& r, const QVariantMap& k) { return r.Positionne(k); } },
        { "NextFreeCode",
            [](AutomationRecord& r, const QVariantMap& k) { return r.NextFreeCode(k).variant().toInt() != 0; } },
        { "LitFirst", [](AutomationRecord& r, const QVariantMap& k) { return r.LitFirst(k); } },
        { "LitSuivante", [](AutomationRecord& r, const QVariantMap& k) { int n = 0; return r.LitSuivante(k, n); } },
        { "PositFirst", [](AutomationRecord& r, const QVariantMap& k) { return r.PositFirst(k); } },
        { "InitFacture", [](AutomationRecord& r, const QVariantMap& k) { return r.InitFacture(k); } },
        { "InitEch", [](AutomationRecord& r, const QVariantMap& k) { return r.InitEch(k); } },
        { "AddMajFacture", [](AutomationRecord& r, const QVariantMap& k) { return r.AddMajFacture(k); } },
        { "LitSuivant", [](AutomationRecord& r, const QVariantMap& k) { int n = 0; return r.LitSuivant(k, n); } },
        { "LitFirstDranvel", [](AutomationRecord& r, const QVariantMap& k) { return r.LitFirstDranvel(k); } },
        { "SuivantDranvel", [](AutomationRecord& r, const QVariantMap& k) { int n = 0; return r.SuivantDranvel(k, n); } },
        { "LitSuivantDranvel",
            [](AutomationRecord& r, const QVariantMap& k) { int n = 0; return r.LitSuivantDranvel(k, n); } },
        { "BasculeVersAutrePiece", [](AutomationRecord& r, const QVariantMap& k) { return r.BasculeVersAutrePiece(k); } },
        { "SUIVANT", [](AutomationRecord& r, const QVariantMap& k) { int n = 0; return r.SUIVANT(k, n); } },
        { "SupprimePar", [](AutomationRecord& r, const QVariantMap& k) { return r.SupprimePar(k); } },
        { "InitIdSaisi",
            [](AutomationRecord& r, const QVariantMap& k) {
                QString code;
                return r.InitIdSaisi("BQ1", k, code);
            } },
    };
    return members;
}

// The members that neither write nor take keys: reads, the object's settings, the windows (which
// the server refuses) and the list callbacks (refused to every client). The properties' members
// are checked over the property registry below.
const std::set<QString>& otherMembers()
{
    static const std::set<QString> members { "Init", "Values", "Meserreur", "NomTable", "vRubSup", "SetVRubSup",
        "vRubSupMax", "FlagInit", "SetMessage", "VerifieEcheance", "VerifieReglement", "CauseNonModifOk",
        "CauseNonPointageOk", "Precedent", "Affiche", "PrepareQelliste", "RubSupInit", "FromQELListe",
        "SupprimeFromQelListe", "SetClientQel", "SetIndexBouton", "QelListeSql", "FROMQELIMPR", "Proprietes",
        "Propriete", "SetPropriete", "SetProprietes", "windowsAvailable" };
    return members;
}

struct BusMember {
    QString name;
    bool keyed;
};

std::vector<BusMember> busMembers()
{
    std::vector<BusMember> members;
    const QMetaObject& mo = AutomationRecord::staticMetaObject;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        if (m.methodType() != QMetaMethod::Slot || m.access() != QMetaMethod::Public)
            continue;
        members.push_back({ QString::fromLatin1(m.name()), m.parameterTypes().contains("QVariantMap") });
    }
    return members;
}

// Every member of the bus interface has its row: a new member fails here until it is placed.
TEST(AutomationRefusalsCatalogueTest, EveryMemberOfTheRecordObjectsHasItsRow)
{
    const std::vector<BusMember> members = busMembers();
    ASSERT_GT(members.size(), 40u);
    for (const BusMember& m : members) {
        SCOPED_TRACE(m.name.toStdString());
        if (m.keyed && !otherMembers().count(m.name))
            EXPECT_TRUE(keyedMembers().count(m.name)) << "a member taking keys without its row";
        else
            EXPECT_TRUE(writingMembers().count(m.name) || otherMembers().count(m.name)) << "a member without its row";
    }
}

// Bad values of the keys: each number or yes/no key of the catalogue, one at a time.
struct BadValue {
    const char* what;
    QVariant value;
};
std::vector<BadValue> badNumbers()
{
    return { { "a word", QString("douze") }, { "a fraction", 1.5 }, { "yes/no", true }, { "Null", QVariant() },
        { "empty text", QString("") }, { "-1", -1 }, { "2^31", qlonglong(1) << 31 }, { "2^32 + 1", (qlonglong(1) << 32) + 1 },
        { "2^40 as text", QString("1099511627776") }, { "2^70 as text", QString("1180591620717411303424") } };
}

class Refusals : public AutomationRefusalsTest {
protected:
    // Every refusal of the table for one client on one server; the tables as they were.
    void refuseAll(ClsZodUzu& client, const char* server)
    {
        SCOPED_TRACE(server);
        const QString before = stored();

        // A user without the member's right.
        for (const auto& [member, call] : writingMembers())
            for (Kind kind : allKinds)
                for (const char* type : { "C", "F" }) {
                    if ((member == "AddMajFacture" && kind != Kind::DueDate)
                        || (member == "BasculeVersAutrePiece" && kind != Kind::Payment)
                        || (kind == Kind::Journal && QString(type) == "F"))
                        continue;
                    SCOPED_TRACE(member.toStdString() + " " + kindName(kind) + " " + type);
                    auto r = loaded(client, kind, type);
                    EXPECT_FALSE(call(*r, kind, type));
                    const QString reason = r->Meserreur();
                    EXPECT_TRUE(isRightRefusal(reason)) << reason.toStdString();
                }
        for (const char* type : { "C", "F" }) {
            SCOPED_TRACE(std::string("EcheancesSuppr ") + type);
            EXPECT_FALSE(client.EcheancesSuppr(Variant(), Variant(QString("F")), Variant(QString(type)),
                Variant(QString("ZZDOC") + type), Variant(false), Variant(true)));
            EXPECT_TRUE(isRightRefusal(client.Meserreur())) << client.Meserreur().toStdString();
        }

        // Keys of the wrong type, Null or out of range.
        const char* numberKeys[] = { "NumEch", "NumRgl", "NumEcr", "Numero", "FlagInit" };
        for (const auto& [member, call] : keyedMembers())
            for (Kind kind : allKinds) {
                auto r = loaded(client, kind, "C");
                for (const char* key : numberKeys)
                    for (const BadValue& bad : badNumbers()) {
                        SCOPED_TRACE(member.toStdString() + " " + kindName(kind) + " " + key + " " + bad.what);
                        EXPECT_FALSE(call(*r, { { key, bad.value } }));
                        EXPECT_FALSE(r->Meserreur().isEmpty());
                    }
                for (const char* key : { "ProvApp", "AppProv", "ProvFic", "TypeTiers", "NumGest", "Code", "CodeTiers",
                         "IdEch", "IdRgl", "RefDoc", "Compte", "Montant", "Mtech", "TypePieceOrig", "NumGestDest" })
                    for (const QVariant& bad : { QVariant(QVariantList { "C" }), QVariant(true), QVariant() }) {
                        SCOPED_TRACE(member.toStdString() + " " + kindName(kind) + " " + key);
                        EXPECT_FALSE(call(*r, { { key, bad } }));
                        EXPECT_FALSE(r->Meserreur().isEmpty());
                    }
                for (const char* key : { "FlagFacture", "ModifPiece", "MAJDuTiers", "Flagverif", "TypeJou", "FlagNoCreate" })
                    for (const QVariant& bad : { QVariant(QString("peut-être")), QVariant(2), QVariant() }) {
                        SCOPED_TRACE(member.toStdString() + " " + kindName(kind) + " " + key);
                        EXPECT_FALSE(call(*r, { { key, bad } }));
                        EXPECT_FALSE(r->Meserreur().isEmpty());
                    }
            }
        // The number of a record by Init: the same checks.
        for (Kind kind : { Kind::DueDate, Kind::Payment })
            for (const char* id : { "douze", "", "-1", "2147483648", "4294967297", "4294967303" }) {
                SCOPED_TRACE(std::string("Init ") + kindName(kind) + " " + id);
                auto r = record(client, kind);
                EXPECT_FALSE(r->Init(id));
                EXPECT_FALSE(r->Meserreur().isEmpty());
            }

        // Properties: Null, the wrong type, beyond the field's range, not a date; read-only ones.
        for (Kind kind : allKinds) {
            auto r = loaded(client, kind, "C");
            for (const fo::automation::RecordProperty& p : fo::automation::RecordProperties(kind)) {
                SCOPED_TRACE(std::string(kindName(kind)) + " " + p.name.toStdString());
                const QVariant was = r->Propriete(p.name).variant();
                std::vector<QVariant> bad { QVariant(), QVariant(QVariantList { 1, 2 }) };
                if (p.type == fo::automation::RecordProperty::Type::Integer) {
                    bad.push_back(p.range.minimum - 1);
                    bad.push_back(p.range.maximum + 1);
                    bad.push_back((qlonglong(1) << 32) + 1);
                    bad.push_back(QString("12,5"));
                }
                if (p.type == fo::automation::RecordProperty::Type::Date)
                    bad.push_back(QString("2026-02-30"));
                if (p.type == fo::automation::RecordProperty::Type::Amount) {
                    bad.push_back(QString("douze"));
                    // Unsigned 64 bits beyond the signed range: never read as -1.
                    bad.push_back(QVariant(qulonglong(UINT64_MAX)));
                }
                // Texts beyond their field or not of its kind: refused, never cut.
                if (p.maxLength > 0)
                    bad.push_back(QString(p.maxLength + 1, QLatin1Char('1')));
                if (p.check)
                    bad.push_back(QString("O'Hara"));
                if (p.type == fo::automation::RecordProperty::Type::Double) {
                    bad.push_back(std::numeric_limits<double>::quiet_NaN());
                    bad.push_back(std::numeric_limits<double>::infinity());
                    bad.push_back(QString("nan"));
                }
                if (!p.set)
                    bad = { QString("1") };
                for (const QVariant& v : bad) {
                    EXPECT_FALSE(r->SetProprietes({ { p.name, v } })) << v.toString().toStdString();
                    EXPECT_FALSE(r->Meserreur().isEmpty()) << v.toString().toStdString();
                    EXPECT_EQ(r->Propriete(p.name).variant(), was);
                }
                // Days the program's dates do not hold: stored, they would end every later reader.
                if (p.type == fo::automation::RecordProperty::Type::Date)
                    for (const char* day : { "0001-01-01", "0099-12-31", "31/12/0099", "10000-01-01", "-0001-01-01" }) {
                        EXPECT_FALSE(r->SetProprietes({ { p.name, QString(day) } })) << day;
                        EXPECT_FALSE(r->Meserreur().isEmpty()) << day;
                        EXPECT_EQ(r->Propriete(p.name).variant(), was) << day;
                    }
            }
        }
        // A payment's number changed to another payment of the same type or of the other: the
        // object writes only the row it loaded.
        for (const char* type : { "C", "F" }) {
            auto r = loaded(client, Kind::Payment, type);
            for (long other : { payments["C"], payments["F"], payments["C2"] }) {
                if (other == payments[type])
                    continue;
                SCOPED_TRACE(std::string("vNumRgl of ") + type + " to " + std::to_string(other));
                EXPECT_FALSE(r->SetProprietes({ { "vNumRgl", qlonglong(other) } }));
                EXPECT_TRUE(r->Meserreur().contains("ne se change pas")) << r->Meserreur().toStdString();
                EXPECT_EQ(r->Propriete("vNumRgl").variant().toLongLong(), payments[type]);
            }
        }
        EXPECT_EQ(stored(), before);

        // The company closed between load and write: every member of each object refuses,
        // the reason in Meserreur.
        std::vector<std::pair<Kind, std::unique_ptr<AutomationRecord>>> held;
        for (Kind kind : allKinds)
            held.emplace_back(kind, loaded(client, kind, "C"));
        client.DossierFerme();
        const auto refusedAfterClosing = [&] {
        for (auto& [kind, r] : held) {
            for (const auto& [member, call] : writingMembers()) {
                if ((member == "AddMajFacture" && kind != Kind::DueDate)
                    || (member == "BasculeVersAutrePiece" && kind != Kind::Payment))
                    continue;
                SCOPED_TRACE(member.toStdString() + " " + kindName(kind) + " after closing");
                EXPECT_FALSE(call(*r, kind, "C"));
                EXPECT_TRUE(r->Meserreur().contains("n'est plus ouvert")) << r->Meserreur().toStdString();
            }
            for (const auto& [member, call] : keyedMembers()) {
                SCOPED_TRACE(member.toStdString() + " " + kindName(kind) + " after closing");
                EXPECT_FALSE(call(*r, {}));
                EXPECT_TRUE(r->Meserreur().contains("n'est plus ouvert")) << r->Meserreur().toStdString();
            }
            EXPECT_FALSE(r->SetPropriete("vNote", QDBusVariant(QString("apres fermeture"))));
            EXPECT_TRUE(r->Meserreur().contains("n'est plus ouvert")) << r->Meserreur().toStdString();
            // Reads and the other members too: the rows are no longer the open company's.
            const std::vector<std::pair<const char*, std::function<bool()>>> others {
                { "Proprietes", [&r = r] { return !r->Proprietes().isEmpty(); } },
                { "Propriete", [&r = r] { return !r->Propriete("vNote").variant().toString().isEmpty(); } },
                { "Values", [&r = r] { return !r->Values().isEmpty(); } },
                { "Init", [&r = r, kind = kind] { return r->Init(kind == Kind::Journal ? "BQ1" : "1"); } },
                { "VerifieEcheance", [&r = r] { return r->VerifieEcheance(); } },
                { "Precedent", [&r = r] { return r->Precedent(); } },
                { "Affiche", [&r = r] { return r->Affiche(); } },
                { "SetVRubSup", [&r = r] { return r->SetVRubSup(0, "x"); } },
            };
            for (const auto& [member, call] : others) {
                SCOPED_TRACE(std::string(member) + " " + kindName(kind) + " after closing");
                EXPECT_FALSE(call());
                EXPECT_TRUE(r->Meserreur().contains("n'est plus ouvert")) << r->Meserreur().toStdString();
            }
        }
        };
        refusedAfterClosing();
        // Opened again, the company is another opening: the old objects still refuse.
        ASSERT_TRUE(client.DossierOuvre("DEMO", false)) << client.Meserreur().toStdString();
        refusedAfterClosing();
        EXPECT_EQ(stored(), before);
    }
};

TEST_F(Refusals, TheAutomationServerRefusesEachMemberWithAReasonAndWritesNothing)
{
    ClsZodUzu bus;
    identify(bus);
    bus.setUtilisateur("SAISIE");
    bus.setMotdePasse("SAI");
    ASSERT_TRUE(bus.DossierOuvre("DEMO", false)) << bus.Meserreur().toStdString();
    // The program-wide rights are another user's, granting everything: the bus user's count.
    fo::app::loginSession().user = "ADMIN";
    fo::app::loginSession().rightsText.clear();
    ASSERT_TRUE(fo::app::RightGranted(59));
    refuseAll(bus, "automation server");
}

TEST_F(Refusals, TheUsersProgramServingTheBusRefusesEachMemberWithAReasonAndWritesNothing)
{
    // The keyboard user, who may do everything, has the company open.
    auto keyboard = std::make_unique<ClsZodUzu>();
    identify(*keyboard);
    keyboard->setUtilisateur("ADMIN");
    keyboard->setMotdePasse("ADM");
    ASSERT_TRUE(keyboard->DossierOuvre("DEMO", false)) << keyboard->Meserreur().toStdString();
    // Served by the program until the keyboard user's client goes, which then closes the company.
    struct Served {
        Served() { fo::automation::AutomationHost::instance().setServedByProgram(true); }
        ~Served() { fo::automation::AutomationHost::instance().setServedByProgram(false); }
    };
    auto served = std::make_unique<Served>();
    {
        ClsZodUzu bus;
        identify(bus, "POSTE2");
        bus.setUtilisateur("SAISIE");
        bus.setMotdePasse("SAI");
        ASSERT_TRUE(bus.DossierOuvre("DEMO", false)) << bus.Meserreur().toStdString();
        ASSERT_TRUE(fo::app::RightGranted(59));
        refuseAll(bus, "user's program");
    }
    served.reset();
}

// Codes that do not exist, for a user who has every right.
TEST_F(Refusals, UnknownCodesAndRecordsAreRefusedWithAReason)
{
    ClsZodUzu bus;
    identify(bus);
    bus.setUtilisateur("ADMIN");
    bus.setMotdePasse("ADM");
    ASSERT_TRUE(bus.DossierOuvre("DEMO", false)) << bus.Meserreur().toStdString();
    const QString before = stored();
    // Nothing is ever shown for a linked program: served by the user's program, a window would
    // stop the user for another's call.
    QStringList shown;
    auto& services = fo::business::recordServices();
    const auto keptShow = services.showMessage;
    services.showMessage = [&shown](const QString& text, const QString&, const QString&) {
        shown << text;
        return 0;
    };
    for (Kind kind : { Kind::DueDate, Kind::Payment }) {
        SCOPED_TRACE(kindName(kind));
        auto r = loaded(bus, kind, "C");
        ASSERT_TRUE(r->SetProprietes({ { "vCodeDev", "ZZ" } }));
        EXPECT_EQ(r->Maj(true), fo::business::MajFailed);
        EXPECT_EQ(r->Meserreur(), "La devise ZZ n'existe pas.");
        EXPECT_EQ(shown, QStringList());
        auto missing = record(bus, kind);
        const char* key = kind == Kind::DueDate ? "NumEch" : "NumRgl";
        // An earlier refusal left unread never stands for this one.
        EXPECT_FALSE(missing->SetProprietes({ { "vInconnue", 1 } }));
        EXPECT_FALSE(missing->InitPar({ { key, 999999 } }));
        EXPECT_EQ(missing->Meserreur(), kind == Kind::DueDate ? "L'échéance n° 999999 n'existe pas."
                                                               : "Le règlement n° 999999 n'existe pas.");
        EXPECT_FALSE(missing->Init("999999"));
        EXPECT_FALSE(missing->Meserreur().isEmpty());
    }
    // Nothing loaded, nothing named: nothing to delete, and said so.
    for (Kind kind : allKinds) {
        SCOPED_TRACE(kindName(kind));
        auto empty = record(bus, kind);
        EXPECT_FALSE(empty->Supprime());
        EXPECT_EQ(empty->Meserreur(), "Aucun enregistrement à supprimer : chargez-le d'abord ou donnez son numéro.");
        EXPECT_FALSE(empty->SupprimePar({}));
        EXPECT_FALSE(empty->Meserreur().isEmpty());
    }
    // A payment of a type of third party, journal or payment mode of no list: neither a new one
    // nor the stored one changed to it.
    const std::pair<const char*, const char*> codes[] = { { "VTypeTiers", "X" }, { "vJournal", "ZZJ" }, { "vModeP", "Q" } };
    const QString reasons[] = { "Le type de tiers 'X' n'existe pas :@C (client) ou F (fournisseur).",
        "La banque (la caisse) 'ZZJ' n'existe pas.", "Le mode de paiement 'Q' n'existe pas." };
    for (size_t i = 0; i < std::size(codes); ++i) {
        SCOPED_TRACE(codes[i].first);
        auto fresh = record(bus, Kind::Payment);
        ASSERT_TRUE(fresh->InitPar({ { "NumRgl", 0 }, { "TypeTiers", "C" }, { "FlagInit", 1 } }));
        ASSERT_TRUE(fresh->SetProprietes({ { "vCode", "ZZREF" }, { "vCompte", "4ZZREF" }, { "vModeP", "C" },
            { "vJournal", "BQ1" }, { "vDateR", "2026-03-01" }, { "vDateE", "2026-03-01" }, { "vMtDev", 25 },
            { codes[i].first, codes[i].second } }))
            << fresh->Meserreur().toStdString();
        EXPECT_FALSE(fresh->Ecrit(true));
        EXPECT_EQ(fresh->Meserreur(), reasons[i]);
        auto stored = loaded(bus, Kind::Payment, "C");
        ASSERT_TRUE(stored->SetProprietes({ { codes[i].first, codes[i].second } }));
        EXPECT_EQ(stored->Maj(true), fo::business::MajFailed);
        EXPECT_EQ(stored->Meserreur(), reasons[i]);
    }
    EXPECT_EQ(shown, QStringList());
    auto journal = record(bus, Kind::Journal);
    EXPECT_FALSE(journal->Init("ZZJ"));
    EXPECT_EQ(journal->Meserreur(), "Le code 'ZZJ' n'existe pas.");
    services.showMessage = keptShow;
    EXPECT_EQ(stored(), before);
}

} // namespace

namespace {

// The accounting's entry numbers given to the client's queries: one beyond 32 bits never stands
// for the entry its low bits name.
TEST_F(Refusals, AnEntryNumberBeyondItsRangeIsRefusedNotCut)
{
    ClsZodUzu bus;
    identify(bus);
    bus.setUtilisateur("ADMIN");
    bus.setMotdePasse("ADM");
    ASSERT_TRUE(bus.DossierOuvre("DEMO", false)) << bus.Meserreur().toStdString();
    bus.setAppClient("KRALDEB");
    addRow(*company(), "Echeance",
        { { "TypeTiers", "C" }, { "Code", "ZZC" }, { "Compte", "411ZZC" }, { "Provapp", "C" }, { "provFic", "E" },
            { "NumEcr", Variant(int32_t(1)) }, { "Numero", Variant(int16_t(1)) }, { "DateP", day(2001, 1, 1) },
            { "DateE", day(2001, 1, 31) }, { "ModeP", "C" }, { "CodeDevise", "E" }, { "MontantDev", Currency::fromUnits(100) } },
        "NumEch");
    const QString before = stored();
    for (const char* entry : { "4294967297", "-1", "douze", "1099511627776" }) {
        SCOPED_TRACE(entry);
        EXPECT_FALSE(bus.EcheancesSuppr(Variant(), Variant(), Variant(QString("C")), Variant(QString(entry)), Variant(false)));
        EXPECT_TRUE(bus.Meserreur().startsWith("La valeur de idEch")) << bus.Meserreur().toStdString();
        EXPECT_FALSE(bus.IsEcheancesModifiables(Variant(), Variant(QString("E")), Variant(QString("C")), Variant(QString(entry))));
        EXPECT_TRUE(bus.Meserreur().startsWith("La valeur de idEch")) << bus.Meserreur().toStdString();
    }
    EXPECT_FALSE(bus.IsEcheancesModifiables(
        Variant(), Variant(QString("E")), Variant(QString("C")), Variant(QString("1")), Variant(QString("4294967297"))));
    EXPECT_TRUE(bus.Meserreur().startsWith("La valeur de NumEch")) << bus.Meserreur().toStdString();
    // A reservation's record number too.
    for (long number : { -1L, (1L << 32) + 1 }) {
        const QString refused = bus.AjouteTacheEchRgl(4, number);
        EXPECT_TRUE(refused.startsWith("La valeur de IdNum")) << refused.toStdString();
        EXPECT_EQ(bus.Meserreur(), refused);
    }
    EXPECT_EQ(stored(), before);
}

} // namespace

namespace {

// The other way round: a keyboard user without the rights never stops the linked program's user
// who has them.
TEST_F(Refusals, TheLinkedProgramsUserWritesUnderItsOwnRightsWhateverTheKeyboardUsersAre)
{
    auto keyboard = std::make_unique<ClsZodUzu>();
    identify(*keyboard);
    keyboard->setUtilisateur("SAISIE");
    keyboard->setMotdePasse("SAI");
    ASSERT_TRUE(keyboard->DossierOuvre("DEMO", false)) << keyboard->Meserreur().toStdString();
    struct Served {
        Served() { fo::automation::AutomationHost::instance().setServedByProgram(true); }
        ~Served() { fo::automation::AutomationHost::instance().setServedByProgram(false); }
    };
    auto served = std::make_unique<Served>();
    {
        ClsZodUzu bus;
        identify(bus, "POSTE2");
        bus.setUtilisateur("ADMIN");
        bus.setMotdePasse("ADM");
        ASSERT_TRUE(bus.DossierOuvre("DEMO", false)) << bus.Meserreur().toStdString();
        ASSERT_FALSE(fo::app::RightGranted(59));
        auto payment = loaded(bus, Kind::Payment, "C");
        ASSERT_TRUE(payment->SetPropriete("vLibelle", QDBusVariant(QString("Ecrit par ADMIN"))));
        EXPECT_EQ(payment->Maj(true), fo::business::MajWritten) << payment->Meserreur().toStdString();
        EXPECT_EQ(company()
                      ->OpenRecordset(QString("SELECT Libelle FROM Reglement WHERE NumRgl = %1").arg(payments["C"]),
                          fo::dao::dbOpenSnapshot)
                      ->value(0)
                      .toString(),
            "Ecrit par ADMIN");
    }
    served.reset();
}

} // namespace

namespace {

// 01/01/0001, a day before those the program's dates hold, as a file written before the bus
// refused such days may hold it.
const Variant yearOne { fo::vb::Date(-693593.0) };

class BoundObjects : public AutomationRefusalsTest {
protected:
    void SetUp() override
    {
        AutomationRefusalsTest::SetUp();
        auto db = fo::dao::DBEngine::instance().Workspaces().OpenDatabase(data + "DEMO/Vestrel.mdb");
        fo::app::UserStore users(db);
        // The suppliers' due dates and payments forbidden, nothing else.
        ASSERT_TRUE(users.writeUser("FOURN", "FOU", "/16/17/62/63/"));
        db->Close();
    }

    void open(ClsZodUzu& bus, const char* user, const char* password)
    {
        identify(bus);
        bus.setUtilisateur(user);
        bus.setMotdePasse(password);
        ASSERT_TRUE(bus.DossierOuvre("DEMO", false)) << bus.Meserreur().toStdString();
    }

    static QString field(const char* sql)
    {
        auto rs = company()->OpenRecordset(sql, fo::dao::dbOpenSnapshot);
        return rs->isEOF() || rs->value(0).isNull() ? QString("Null") : rs->value(0).toString();
    }

    static void setField(const QString& table, const QString& key, long number, const QString& name, const Variant& value)
    {
        auto rs = company()->OpenRecordset(
            QString("SELECT * FROM %1 WHERE %2 = %3").arg(table, key).arg(number), fo::dao::dbOpenDynaset);
        rs->Edit();
        rs->setValue(name, value);
        rs->Update();
    }
};

// A day the program's dates do not hold is refused on the way in; one already stored is read as
// it is, never raised out of the call; "" clears a date.
TEST_F(BoundObjects, DatesOutsideTheProgramsDaysAreRefusedOrReadNeverRaised)
{
    ClsZodUzu bus;
    open(bus, "ADMIN", "ADM");
    setField("Echeance", "NumEch", dueDates["C"], "DateTraite", yearOne);
    setField("Reglement", "NumRgl", payments["C"], "DateA", yearOne);

    auto due = loaded(bus, Kind::DueDate, "C");
    QVariantMap all;
    EXPECT_NO_THROW(all = due->Proprietes());
    EXPECT_EQ(all.value("vDateTraite").toString(), "0001-01-01");
    EXPECT_NO_THROW(EXPECT_EQ(due->Propriete("vDateTraite").variant().toString(), "0001-01-01"));
    auto payment = loaded(bus, Kind::Payment, "C");
    EXPECT_NO_THROW(EXPECT_EQ(payment->Propriete("vDateA").variant().toString(), "0001-01-01"));
    // The lists and reports of the linked programs read rows through the same conversion.
    auto rows = company()->OpenRecordset(
        QString("SELECT * FROM Reglement WHERE NumRgl = %1").arg(payments["C"]), fo::dao::dbOpenSnapshot);
    EXPECT_NO_THROW(EXPECT_EQ(fo::automation::RecordToMap(*rows).value("DateA").toString(), "0001-01-01"));

    // "" clears a date: what a client read it writes back.
    ASSERT_TRUE(due->SetPropriete("vDateTraite", QDBusVariant(QString(""))) ) << due->Meserreur().toStdString();
    EXPECT_EQ(due->Propriete("vDateTraite").variant().toString(), "");
    EXPECT_EQ(due->Maj(true), fo::business::MajWritten) << due->Meserreur().toStdString();
    EXPECT_EQ(field(qPrintable(QString("SELECT DateTraite FROM Echeance WHERE NumEch = %1").arg(dueDates["C"]))), "Null");

    // The queries of the third parties refuse such a day with a reason.
    fo::vb::Currency d0, d1, d2, d3;
    EXPECT_FALSE(bus.Tiers_GetBalanceAgee(d0, d1, d2, d3, "OSTRAL", "C", "ZZREF", Variant(QString("0001-01-01"))));
    EXPECT_FALSE(bus.Meserreur().isEmpty());
    for (const char* day : { "0001-01-01", "0099-12-31", "10000-01-01" }) {
        QString reason;
        EXPECT_FALSE(fo::automation::DateFromClient(QString(day), "vDateE", &reason)) << day;
        EXPECT_TRUE(reason.contains("hors des dates")) << reason.toStdString();
    }
    for (const char* day : { "0100-01-01", "9999-12-31", "31/12/9999" })
        EXPECT_TRUE(fo::automation::DateFromClient(QString(day), "vDateE")) << day;
}

// The number of a payment loaded never becomes another payment's, and the row written is checked
// under its own type's right: for a user with every right and one without the suppliers'.
TEST_F(BoundObjects, AnObjectWritesOnlyTheRowItLoadedUnderThatRowsRights)
{
    for (const auto& [user, password] : { std::pair("ADMIN", "ADM"), std::pair("FOURN", "FOU") }) {
        SCOPED_TRACE(user);
        ClsZodUzu bus;
        open(bus, user, password);
        const QString before = stored();
        for (long other : { payments["F"], payments["C2"] }) {
            auto payment = loaded(bus, Kind::Payment, "C");
            EXPECT_FALSE(payment->SetProprietes({ { "vNumRgl", qlonglong(other) }, { "vLibelle", "Ecrit par-dessus" } }));
            EXPECT_TRUE(payment->Meserreur().contains("ne se change pas")) << payment->Meserreur().toStdString();
            EXPECT_EQ(payment->Maj(true), fo::business::MajWritten);
        }
        // A new payment gets its number when written.
        auto fresh = record(bus, Kind::Payment);
        ASSERT_TRUE(fresh->InitPar({ { "NumRgl", 0 }, { "TypeTiers", "C" }, { "FlagInit", 1 } }));
        EXPECT_FALSE(fresh->SetPropriete("vNumRgl", QDBusVariant(int(payments["F"]))));
        EXPECT_FALSE(fresh->Meserreur().isEmpty());
        EXPECT_EQ(stored(), before);
        if (QString(user) != "FOURN")
            continue;
        // A supplier's row made a customer's is still the supplier's row.
        for (Kind kind : { Kind::DueDate, Kind::Payment }) {
            SCOPED_TRACE(kindName(kind));
            auto r = loaded(bus, kind, "F");
            ASSERT_TRUE(r->SetProprietes({ { "VTypeTiers", "C" }, { "vLibelle", "Ecrit par-dessus" } }));
            EXPECT_EQ(r->Maj(true), fo::business::MajFailed);
            EXPECT_TRUE(isRightRefusal(r->Meserreur())) << r->Meserreur().toStdString();
        }
        EXPECT_EQ(stored(), before);
    }
    // A journal renamed onto another journal's code would take its place.
    ClsZodUzu bus;
    open(bus, "ADMIN", "ADM");
    for (const char* code : { "ZZA", "ZZB" })
        addRow(*company(), "Journaux",
            { { "Code", code }, { "Nom", QString("Banque ") + code }, { "FlCaisse", false }, { "CMPT", "512000" } });
    const QString before = stored();
    auto journal = record(bus, Kind::Journal);
    ASSERT_TRUE(journal->Init("ZZA"));
    ASSERT_TRUE(journal->SetProprietes({ { "vCode", "ZZB" }, { "vNom", "Ecrit par-dessus" } }));
    EXPECT_EQ(journal->Maj(true), fo::business::MajFailed);
    const QString why = journal->Meserreur();
    EXPECT_TRUE(why.contains("existe déjà")) << why.toStdString();
    EXPECT_EQ(stored(), before);
}

// On the automation server, an object loaded in one company never writes into the next one the
// client opens.
TEST_F(BoundObjects, AnObjectOfOneCompanyNeverWritesIntoTheNextOneOpened)
{
    ClsZodUzu bus;
    open(bus, "ADMIN", "ADM");
    auto payment = loaded(bus, Kind::Payment, "C");
    auto due = loaded(bus, Kind::DueDate, "C");
    ASSERT_TRUE(bus.DossierOuvre("AUTRE", true)) << bus.Meserreur().toStdString();
    const long number = payments["C"];
    addRow(*company(), "Reglement",
        { { "NumRgl", Variant(int32_t(number)) }, { "TypeTiers", "C" }, { "Code", "AUTRE" }, { "Compte", "4AUTRE" },
            { "Provapp", "E" }, { "provFic", "F" }, { "NumGest", "AUTRE1" }, { "DateR", day(2026, 2, 1) },
            { "DateE", day(2026, 2, 1) }, { "ModeP", "C" }, { "CodeDevise", "E" },
            { "MontantDev", Currency::fromUnits(999) }, { "Libelle", "Propre a AUTRE" } });
    const QString before = stored();
    EXPECT_FALSE(payment->SetPropriete("vLibelle", QDBusVariant(QString("Ecrit pour DEMO"))));
    EXPECT_EQ(payment->Maj(true), fo::business::MajFailed);
    EXPECT_TRUE(payment->Meserreur().contains("DEMO")) << payment->Meserreur().toStdString();
    EXPECT_FALSE(payment->Supprime());
    EXPECT_FALSE(payment->Meserreur().isEmpty());
    EXPECT_FALSE(due->SupprimePar({ { "MAJDuTiers", true } }));
    EXPECT_FALSE(due->Meserreur().isEmpty());
    EXPECT_EQ(stored(), before);
    // A new object is bound to the company open now.
    auto fresh = record(bus, Kind::Journal);
    EXPECT_TRUE(fresh->SetPropriete("vNote", QDBusVariant(QString("AUTRE")))) << fresh->Meserreur().toStdString();
}

} // namespace

namespace {

// An error raised inside a call, whatever raised it, is caught where the bus delivers the call
// (the object's qt_metacall): the call fails with the reason in Meserreur and the process goes on.
TEST_F(BoundObjects, AnErrorRaisedInACallEndsTheCallNotTheProcess)
{
    ClsZodUzu bus;
    open(bus, "ADMIN", "ADM");
    auto due = loaded(bus, Kind::DueDate, "C");
    ASSERT_TRUE(due->SetPropriete("vLibelle", QDBusVariant(QString("Jamais ecrit"))));
    const QString before = stored();
    auto& services = fo::business::recordServices();
    const auto keptPref = services.getPref;
    services.getPref = [](const QString&) -> QString { throw fo::vb::RuntimeError(6, "Dépassement de capacité"); };
    const int index = due->metaObject()->indexOfMethod("Maj(bool)");
    ASSERT_GE(index, 0);
    int result = 0;
    bool majDuTiers = true;
    void* args[] = { &result, &majDuTiers };
    EXPECT_NO_THROW(due->qt_metacall(QMetaObject::InvokeMetaMethod, index, args));
    services.getPref = keptPref;
    const QString reason = due->Meserreur();
    EXPECT_TRUE(reason.contains("Dépassement de capacité")) << reason.toStdString();
    EXPECT_EQ(stored(), before);
    // The object still answers.
    EXPECT_EQ(due->Propriete("vLibelle").variant().toString(), "Jamais ecrit");
}

} // namespace

namespace {

// A journal object handed to a linked program never shows a message box, also after its first
// load: the refusals are told through Meserreur.
TEST_F(BoundObjects, AJournalObjectOfALinkedProgramShowsNoMessage)
{
    ClsZodUzu bus;
    open(bus, "ADMIN", "ADM");
    QStringList shown;
    auto& services = fo::business::recordServices();
    const auto keptShow = services.showMessage;
    services.showMessage = [&shown](const QString& text, const QString&, const QString&) {
        shown << text;
        return 0;
    };
    const QString before = stored();
    auto journal = record(bus, Kind::Journal);
    ASSERT_TRUE(journal->InitPar({ { "Code", "ZZN" }, { "FlagInit", 1 } })) << journal->Meserreur().toStdString();
    ASSERT_TRUE(journal->SetProprietes({ { "vNom", "" }, { "vCmpt", "512000" } }));
    EXPECT_EQ(journal->Maj(true), fo::business::MajFailed);
    EXPECT_FALSE(journal->Meserreur().isEmpty());
    auto loadedJournal = loaded(bus, Kind::Journal, "C");
    ASSERT_TRUE(loadedJournal->SetProprietes({ { "vCode", "ZZN2" } }));
    EXPECT_EQ(loadedJournal->Maj(true), fo::business::MajFailed);
    EXPECT_FALSE(loadedJournal->Meserreur().isEmpty());
    services.showMessage = keptShow;
    EXPECT_EQ(shown, QStringList());
    EXPECT_EQ(stored(), before);
}

} // namespace

namespace {

// Bank details that do not fit their part are refused, never cut to their right-hand characters;
// those that fit are stored as given.
TEST_F(BoundObjects, BankDetailsThatDoNotFitAreRefusedNeverCut)
{
    ClsZodUzu bus;
    open(bus, "ADMIN", "ADM");
    const QString before = stored();
    const std::pair<const char*, const char*> refused[] = { { "vRib1", "3000212345" }, { "vRib1", "3000A" },
        { "vRib2", "ABCDEFGH" }, { "vRib2", "0001-" }, { "vRib3", "O'Hara" }, { "vRib3", "123456789012" },
        { "vRib3", "ab123" }, { "vRib4", "123" }, { "vRib4", "7X" } };
    for (Kind kind : { Kind::Payment, Kind::Journal }) {
        auto r = loaded(bus, kind, "C");
        for (const auto& [name, value] : refused) {
            SCOPED_TRACE(std::string(kindName(kind)) + " " + name + " " + value);
            const QVariant was = r->Propriete(name).variant();
            EXPECT_FALSE(r->SetPropriete(name, QDBusVariant(QString(value))));
            EXPECT_FALSE(r->Meserreur().isEmpty());
            EXPECT_EQ(r->Propriete(name).variant(), was);
        }
        EXPECT_TRUE(r->SetProprietes({ { "vRib1", "30002" }, { "vRib2", "00550" }, { "vRib3", "0000157841Z" }, { "vRib4", "" } }))
            << r->Meserreur().toStdString();
        EXPECT_EQ(r->Propriete("vRib3").variant().toString(), "0000157841Z");
    }
    EXPECT_EQ(stored(), before);
}

} // namespace

namespace {

// The balance postings of the record classes, kept instead of posted.
struct KeptPostings final : fo::receivables::LinkedBalancePosting {
    std::vector<fo::receivables::LinkedBalanceEntry> entries;
    bool AddToLinkedBalance(const fo::receivables::LinkedBalanceEntry& e) override
    {
        entries.push_back(e);
        return true;
    }
};

// Numbers and yes/no values of the keys and properties: the top of each range taken, one beyond
// refused, an unsigned 64-bit value never read as a negative one, a key's name in any case read,
// True as -1 read as true, the balance posted by default on a deletion.
TEST_F(BoundObjects, KeysAndNumbersAreReadAsSentUpToTheTopOfTheirRange)
{
    ClsZodUzu bus;
    open(bus, "ADMIN", "ADM");
    using fo::automation::WholeNumberFromClient;
    EXPECT_EQ(WholeNumberFromClient(INT32_MAX, fo::automation::LongRange, "n"), INT32_MAX);
    EXPECT_EQ(WholeNumberFromClient(32767, fo::automation::IntegerRange, "n"), 32767);
    EXPECT_FALSE(WholeNumberFromClient(32768, fo::automation::IntegerRange, "n"));
    EXPECT_FALSE(WholeNumberFromClient(QVariant(qulonglong(UINT64_MAX)), { -3, INT32_MAX }, "n"));
    EXPECT_FALSE(WholeNumberFromClient(QVariant(qulonglong(UINT64_MAX)), fo::automation::LongRange, "n"));

    // Properties at the top of their field, and one beyond.
    auto due = loaded(bus, Kind::DueDate, "C");
    EXPECT_TRUE(due->SetProprietes({ { "vNumero", 32767 }, { "vNumEcr", INT32_MAX } })) << due->Meserreur().toStdString();
    EXPECT_FALSE(due->SetProprietes({ { "vNumero", 32768 } }));
    EXPECT_EQ(due->Propriete("vNumero").variant().toInt(), 32767);
    auto payment = loaded(bus, Kind::Payment, "C");
    EXPECT_FALSE(payment->SetProprietes({ { "vNumRemise", QVariant(qulonglong(UINT64_MAX)) } }));
    auto journal = loaded(bus, Kind::Journal, "C");
    EXPECT_TRUE(journal->SetProprietes({ { "vFlCaisse", 1 } })) << journal->Meserreur().toStdString();

    // Keys at the top of their range are read, one beyond refused, in any case of their name.
    auto probe = record(bus, Kind::DueDate);
    for (const auto& [name, value, taken] : { std::tuple("Numero", 32767, true), std::tuple("Numero", 32768, false),
             std::tuple("numero", 32768, false), std::tuple("FlagInit", 4, true), std::tuple("flaginit", 5, false),
             std::tuple("NumEch", INT32_MAX, true), std::tuple("numech", -1, false) }) {
        SCOPED_TRACE(std::string(name) + " " + std::to_string(value));
        probe->Existe({ { name, value } });
        EXPECT_EQ(!probe->Meserreur().contains("hors de sa plage"), taken);
    }
    EXPECT_FALSE(probe->InitPar({ { "numech", qlonglong(1) << 32 } }));
    EXPECT_TRUE(probe->Meserreur().contains("hors de sa plage")) << probe->Meserreur().toStdString();
    ASSERT_TRUE(probe->InitPar({ { "numech", qlonglong(dueDates["C"]) } })) << probe->Meserreur().toStdString();
    EXPECT_EQ(probe->Propriete("vNumEch").variant().toLongLong(), dueDates["C"]);

    // True sent as -1 checks the settled amount; a deletion by key posts the balance by default.
    const long settled = addRow(*company(), "Echeance",
        { { "TypeTiers", "C" }, { "Code", "ZZREF" }, { "Compte", "4ZZREF" }, { "Provapp", "E" }, { "provFic", "F" },
            { "NumGest", "ZZREGLE" }, { "DateP", day(2026, 1, 5) }, { "DateE", day(2026, 2, 5) }, { "ModeP", "C" },
            { "CodeDevise", "E" }, { "MontantDev", Currency::fromUnits(120) },
            { "montantRglDev", Currency::fromUnits(40) } },
        "NumEch");
    KeptPostings postings;
    fo::receivables::LinkedBalancePosting& keptPosting = fo::receivables::linkedBalancePosting();
        fo::receivables::setLinkedBalancePosting(&postings);
    auto deleter = record(bus, Kind::DueDate);
    EXPECT_FALSE(deleter->SupprimePar({ { "NumEch", qlonglong(settled) }, { "Flagverif", -1 } }));
    EXPECT_FALSE(deleter->Meserreur().isEmpty());
    EXPECT_EQ(field(qPrintable(QString("SELECT Count(*) FROM Echeance WHERE NumEch = %1").arg(settled))), "1");
    EXPECT_TRUE(deleter->SupprimePar({ { "numech", qlonglong(dueDates["C"]) } })) << deleter->Meserreur().toStdString();
    fo::receivables::setLinkedBalancePosting(&keptPosting);
    EXPECT_EQ(field(qPrintable(QString("SELECT Count(*) FROM Echeance WHERE NumEch = %1").arg(dueDates["C"]))), "0");
    ASSERT_EQ(postings.entries.size(), 1u);
    EXPECT_EQ(postings.entries[0].amount, Currency::fromUnits(-120));
}

} // namespace

namespace {

// A due date deleted by a linked program's user who has the rights, while the keyboard user has
// none: its payments are unlinked and posted again under the linked user's rights.
TEST_F(BoundObjects, ADueDatesPaymentsFollowItUnderTheLinkedUsersRights)
{
    auto keyboard = std::make_unique<ClsZodUzu>();
    identify(*keyboard);
    keyboard->setUtilisateur("SAISIE");
    keyboard->setMotdePasse("SAI");
    ASSERT_TRUE(keyboard->DossierOuvre("DEMO", false)) << keyboard->Meserreur().toStdString();
    struct Served {
        Served() { fo::automation::AutomationHost::instance().setServedByProgram(true); }
        ~Served() { fo::automation::AutomationHost::instance().setServedByProgram(false); }
    };
    auto served = std::make_unique<Served>();
    {
        ClsZodUzu bus;
        identify(bus, "POSTE2");
        bus.setUtilisateur("ADMIN");
        bus.setMotdePasse("ADM");
        ASSERT_TRUE(bus.DossierOuvre("DEMO", false)) << bus.Meserreur().toStdString();
        ASSERT_FALSE(fo::app::RightGranted(59));
        setField("Echeance", "NumEch", dueDates["C"], "montantRglDev", Variant(Currency::fromUnits(80)));
        addRow(*company(), "Lien",
            { { "NumEch", Variant(int32_t(dueDates["C"])) }, { "NumRgl", Variant(int32_t(payments["C"])) },
                { "MontantRgl", Currency::fromUnits(80) } });
        // The demo's linked applications know no such third party: its balance is kept here.
        KeptPostings postings;
        fo::receivables::LinkedBalancePosting& keptPosting = fo::receivables::linkedBalancePosting();
        fo::receivables::setLinkedBalancePosting(&postings);
        auto changed = loaded(bus, Kind::DueDate, "C");
        ASSERT_TRUE(changed->SetProprietes({ { "vMtDev", "100" }, { "vLibelle", "Suivie par ses reglements" } }));
        EXPECT_EQ(changed->Maj(true), fo::business::MajWritten) << changed->Meserreur().toStdString();
        auto due = record(bus, Kind::DueDate);
        EXPECT_TRUE(due->SupprimePar({ { "NumEch", qlonglong(dueDates["C"]) }, { "Flagverif", false } }))
            << due->Meserreur().toStdString();
        fo::receivables::setLinkedBalancePosting(&keptPosting);
        EXPECT_EQ(field(qPrintable(QString("SELECT Count(*) FROM Lien WHERE NumEch = %1").arg(dueDates["C"]))), "0");
    }
    served.reset();
}

} // namespace

namespace {

// A load that fails for a reason of the record itself (its table unreadable) gives that reason,
// never the generic "does not exist".
TEST_F(BoundObjects, ALoadRefusedByTheRecordGivesTheRecordsOwnReason)
{
    ClsZodUzu bus;
    open(bus, "ADMIN", "ADM");
    auto& services = fo::business::recordServices();
    const auto keptDatabase = services.database;
    services.database = []() -> std::shared_ptr<fo::dao::Database> {
        throw fo::vb::RuntimeError(3044, "Chemin d'accès non valide");
    };
    for (Kind kind : allKinds) {
        SCOPED_TRACE(kindName(kind));
        auto r = record(bus, kind);
        EXPECT_FALSE(r->InitPar({ { kind == Kind::DueDate ? "NumEch" : kind == Kind::Payment ? "NumRgl" : "Code",
            kind == Kind::Journal ? QVariant("BQ1") : QVariant(qlonglong(dueDates["C"])) } }));
        const QString reason = r->Meserreur();
        EXPECT_TRUE(reason.contains("Chemin d'accès non valide")) << reason.toStdString();
        EXPECT_FALSE(reason.contains("n'existe pas")) << reason.toStdString();
    }
    services.database = keptDatabase;
}

} // namespace

namespace {

// A reason of this layer left unread (a load of a row that does not exist) never stands in for
// the record's own refusal of a later call.
TEST_F(BoundObjects, ARecordsOwnRefusalIsNotHiddenByAnEarlierNotFound)
{
    ClsZodUzu bus;
    open(bus, "FOURN", "FOU");
    const QString before = stored();
    for (Kind kind : { Kind::DueDate, Kind::Payment }) {
        SCOPED_TRACE(kindName(kind));
        auto r = record(bus, kind);
        EXPECT_FALSE(r->Init("999999"));
        ASSERT_TRUE(r->Init(QString::number(kind == Kind::DueDate ? dueDates["F"] : payments["F"])));
        ASSERT_TRUE(r->SetPropriete("vLibelle", QDBusVariant(QString("Refuse par le droit"))));
        EXPECT_EQ(r->Maj(true), fo::business::MajFailed);
        const QString reason = r->Meserreur();
        EXPECT_TRUE(isRightRefusal(reason)) << reason.toStdString();
    }
    EXPECT_EQ(stored(), before);
}

} // namespace

namespace {

// A due date given the document keys of another due date, of the same type or of the other one,
// is refused: two due dates never share their document's codification.
TEST_F(BoundObjects, ADueDateGivenAnotherDueDatesKeysIsRefused)
{
    ClsZodUzu bus;
    open(bus, "ADMIN", "ADM");
    const long sameType = addRow(*company(), "Echeance",
        { { "TypeTiers", "C" }, { "Code", "ZZREF" }, { "Compte", "4ZZREF" }, { "Provapp", "E" }, { "provFic", "F" },
            { "NumGest", "ZZAUTRE" }, { "Numero", 1 }, { "DateP", day(2026, 1, 5) }, { "DateE", day(2026, 2, 5) },
            { "ModeP", "C" }, { "CodeDevise", "E" }, { "MontantDev", Currency::fromUnits(70) } },
        "NumEch");
    const QString before = stored();
    for (long other : { sameType, dueDates["F"] }) {
        SCOPED_TRACE(other);
        auto source = record(bus, Kind::DueDate);
        ASSERT_TRUE(source->Init(QString::number(other)));
        QVariantMap keys;
        for (const char* name : { "vProvApp", "vProvFic", "VTypeTiers", "vNumGest", "vNumEcr", "vNumero" })
            keys[name] = source->Propriete(name).variant();
        auto due = loaded(bus, Kind::DueDate, "C");
        ASSERT_TRUE(due->SetProprietes(keys)) << due->Meserreur().toStdString();
        ASSERT_TRUE(due->SetPropriete("vLibelle", QDBusVariant(QString("Ecrit par-dessus"))));
        EXPECT_EQ(due->Maj(true), fo::business::MajFailed);
        EXPECT_FALSE(due->Meserreur().isEmpty());
        EXPECT_EQ(stored(), before);
    }
}

} // namespace

namespace {

// A posting that raises in the middle of a write, inside its transaction.
struct RaisingPostings final : fo::receivables::LinkedBalancePosting {
    bool AddToLinkedBalance(const fo::receivables::LinkedBalanceEntry&) override
    {
        throw std::runtime_error("Application liée injoignable");
    }
};

// An error raised half-way through a write (its row updated, its balance not yet posted) ends
// the call with its reason: the transaction rolled back, nothing half-written, the object and the
// company usable for the next write.
TEST_F(BoundObjects, AnErrorRaisedInTheMiddleOfAWriteLeavesNothingHalfWritten)
{
    ClsZodUzu bus;
    open(bus, "ADMIN", "ADM");
    const QString before = stored();
    RaisingPostings raising;
    fo::receivables::LinkedBalancePosting& keptPosting = fo::receivables::linkedBalancePosting();
    for (Kind kind : { Kind::DueDate, Kind::Payment }) {
        SCOPED_TRACE(kindName(kind));
        auto r = loaded(bus, kind, "C");
        ASSERT_TRUE(r->SetProprietes({ { "vMtDev", "95" }, { "vLibelle", "A moitie ecrit" } })) << r->Meserreur().toStdString();
        fo::receivables::setLinkedBalancePosting(&raising);
        const int index = r->metaObject()->indexOfMethod("Maj(bool)");
        ASSERT_GE(index, 0);
        int result = 0;
        bool majDuTiers = true;
        void* args[] = { &result, &majDuTiers };
        EXPECT_NO_THROW(r->qt_metacall(QMetaObject::InvokeMetaMethod, index, args));
        fo::receivables::setLinkedBalancePosting(&keptPosting);
        EXPECT_NE(result, fo::business::MajWritten);
        const QString reason = r->Meserreur();
        EXPECT_TRUE(reason.contains("injoignable")) << reason.toStdString();
        EXPECT_EQ(stored(), before);
    }
    // The station's transaction is closed: another write goes through.
    KeptPostings postings;
    fo::receivables::setLinkedBalancePosting(&postings);
    auto after = loaded(bus, Kind::DueDate, "C");
    ASSERT_TRUE(after->SetPropriete("vLibelle", QDBusVariant(QString("Ecrit ensuite"))));
    EXPECT_EQ(after->Maj(false), fo::business::MajWritten) << after->Meserreur().toStdString();
    fo::receivables::setLinkedBalancePosting(&keptPosting);
    EXPECT_EQ(field(qPrintable(QString("SELECT Libelle FROM Echeance WHERE NumEch = %1").arg(dueDates["C"]))), "Ecrit ensuite");
}

} // namespace

namespace {

// Served by the user's program, the company is the user's: once the user has another one open,
// an object of the first refuses (its rows are not the open company's), and works again only in
// the company it was made in.
TEST_F(BoundObjects, ServedByTheProgramAnObjectRefusesOnceTheUserOpenedAnotherCompany)
{
    ClsZodUzu keyboard;
    open(keyboard, "ADMIN", "ADM");
    struct Served {
        Served() { fo::automation::AutomationHost::instance().setServedByProgram(true); }
        ~Served() { fo::automation::AutomationHost::instance().setServedByProgram(false); }
    } served;
    ClsZodUzu bus;
    identify(bus, "POSTE2");
    bus.setUtilisateur("ADMIN");
    bus.setMotdePasse("ADM");
    ASSERT_TRUE(bus.DossierOuvre("DEMO", false)) << bus.Meserreur().toStdString();
    auto payment = loaded(bus, Kind::Payment, "C");
    const QString before = stored();
    QString& userCompany = fo::core::programState().companyCode;
    const QString kept = userCompany;
    userCompany = "AUTRE";
    EXPECT_FALSE(payment->SetPropriete("vLibelle", QDBusVariant(QString("Ecrit pour DEMO"))));
    EXPECT_EQ(payment->Maj(true), fo::business::MajFailed);
    EXPECT_TRUE(payment->Meserreur().contains("DEMO")) << payment->Meserreur().toStdString();
    EXPECT_FALSE(payment->Supprime());
    userCompany = kept;
    EXPECT_EQ(stored(), before);
}

} // namespace

namespace {

// Served by the user's program, the user closing the company ends the objects handed out in it,
// also when the same company is opened again (restored, reorganised, reopened meanwhile).
TEST_F(BoundObjects, ServedByTheProgramAnObjectRefusesOnceTheUserClosedItsCompany)
{
    ClsZodUzu keyboard;
    open(keyboard, "ADMIN", "ADM");
    struct Served {
        Served() { fo::automation::AutomationHost::instance().setServedByProgram(true); }
        ~Served() { fo::automation::AutomationHost::instance().setServedByProgram(false); }
    } served;
    ClsZodUzu bus;
    identify(bus, "POSTE2");
    bus.setUtilisateur("ADMIN");
    bus.setMotdePasse("ADM");
    ASSERT_TRUE(bus.DossierOuvre("DEMO", false)) << bus.Meserreur().toStdString();
    auto payment = loaded(bus, Kind::Payment, "C");
    fo::app::companySession().UnloadCompany();
    ASSERT_EQ(fo::app::companySession().OpenCompanyAs("DEMO", "ADMIN", "ADM"), fo::app::CompanyOpened);
    const QString before = stored();
    EXPECT_FALSE(payment->SetPropriete("vLibelle", QDBusVariant(QString("Ecrit apres fermeture"))));
    EXPECT_EQ(payment->Maj(true), fo::business::MajFailed);
    EXPECT_TRUE(payment->Meserreur().contains("DEMO")) << payment->Meserreur().toStdString();
    EXPECT_FALSE(payment->Supprime());
    EXPECT_EQ(stored(), before);
}

} // namespace

namespace {

// A company renamed by its client is loaded again: the objects of the earlier load refuse, new
// ones work in it under its new name; a rename refused leaves the objects as they were.
TEST_F(BoundObjects, AfterARenameNewObjectsWorkAndEarlierOnesRefuse)
{
    ClsZodUzu bus;
    identify(bus);
    ASSERT_TRUE(bus.DossierOuvre("NOUVEAU", true)) << bus.Meserreur().toStdString();
    auto earlier = record(bus, Kind::Journal);
    EXPECT_FALSE(bus.DossierRenomme("DEMO"));
    EXPECT_TRUE(earlier->SetPropriete("vNote", QDBusVariant(QString("Toujours la")))) << earlier->Meserreur().toStdString();
    ASSERT_TRUE(bus.DossierRenomme("RENOMME")) << bus.Meserreur().toStdString();
    EXPECT_FALSE(earlier->SetPropriete("vNote", QDBusVariant(QString("Apres le renommage"))));
    EXPECT_FALSE(earlier->Meserreur().isEmpty());
    auto fresh = record(bus, Kind::Journal);
    ASSERT_TRUE(fresh->InitPar({ { "Code", "ZZR" }, { "FlagInit", 1 } })) << fresh->Meserreur().toStdString();
    ASSERT_TRUE(fresh->SetProprietes({ { "vNom", "Banque renommee" }, { "vCmpt", "512000" } })) << fresh->Meserreur().toStdString();
    EXPECT_EQ(fresh->Maj(true), fo::business::MajWritten) << fresh->Meserreur().toStdString();
    EXPECT_EQ(field("SELECT Nom FROM Journaux WHERE Code = 'ZZR'"), "Banque renommee");
}

} // namespace
