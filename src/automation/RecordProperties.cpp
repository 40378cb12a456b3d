// The property tables of the record objects.
#include "automation/RecordProperties.h"

#include "business/ClsJournal.h"
#include "link/ThirdParties.h"
#include "platform/vb/RuntimeError.h"
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"

#include <type_traits>

namespace fo::automation {

namespace {

using Type = RecordProperty::Type;

// The getter's return type picks the overload here, so readOnly takes getters giving text, an int
// (stored as a 32-bit integer), a flag, a double, a currency or a variant alike.
vb::Variant toVariant(const QString& v) { return vb::Variant(v); }
vb::Variant toVariant(int v) { return vb::Variant(int32_t(v)); }
vb::Variant toVariant(bool v) { return vb::Variant(v); }
vb::Variant toVariant(double v) { return vb::Variant(v); }
vb::Variant toVariant(vb::Currency v) { return vb::Variant(v); }
vb::Variant toVariant(const vb::Variant& v) { return v; }

// Converts a written value to the setter's parameter type, chosen at compile time: a null variant
// becomes an empty text, and any T not listed (int, short, long) is built from the variant's long
// value.
template <class T> T fromVariant(const vb::Variant& v)
{
    if constexpr (std::is_same_v<T, QString>)
        return v.isNull() ? QString() : v.toString();
    else if constexpr (std::is_same_v<T, bool>)
        return v.toBool();
    else if constexpr (std::is_same_v<T, double>)
        return v.toDouble();
    else if constexpr (std::is_same_v<T, vb::Currency>)
        return v.toCurrency();
    else if constexpr (std::is_same_v<T, vb::Variant>)
        return v;
    else
        return T(v.toLong());
}

// The member pointer is kept in the lambda and the record is cast down to C, so a property made
// here may only be used on records of class C; the empty braces leave set empty.
template <class C, class R>
RecordProperty readOnly(const char* name, Type type, R (C::*get)() const)
{
    return { QString::fromLatin1(name), type,
        [get](business::RecordClass& r) { return toVariant((static_cast<C&>(r).*get)()); }, {} };
}

// A is decayed so that a setter taking const QString& converts through fromVariant<QString>, not a
// reference type; the getter part comes from readOnly unchanged.
template <class C, class R, class A>
RecordProperty readWrite(const char* name, Type type, R (C::*get)() const, void (C::*set)(A))
{
    RecordProperty p = readOnly<C, R>(name, type, get);
    p.set = [set](business::RecordClass& r, const vb::Variant& v) {
        (static_cast<C&>(r).*set)(fromVariant<std::decay_t<A>>(v));
    };
    return p;
}

// Both helpers take the property by value and return the changed copy, so they can wrap a readOnly
// or readWrite call inline in the tables below.
RecordProperty within(RecordProperty p, NumberRange range)
{
    p.range = range;
    return p;
}

RecordProperty limited(RecordProperty p, int maxLength)
{
    p.maxLength = maxLength;
    return p;
}

// The four parts of the bank details, as vRib(1) to vRib(4): the bank, branch and key codes in
// digits, the account in digits and capital letters, each within its length ("" for none).
template <class C> void addRib(std::vector<RecordProperty>& list)
{
    struct Part {
        const char* caption;
        int length;
        bool letters;
    };
    // Indexed by i - 1: vRib(1) is the 5-digit bank code, vRib(2) the 5-digit branch code, vRib(3)
    // the 11-character account, the only part with capital letters, and vRib(4) the 2-digit key.
    static const Part parts[] = { { "le code banque", 5, false }, { "le code guichet", 5, false },
        { "le numéro de compte", 11, true }, { "la clé RIB", 2, false } };
    for (int i = 1; i <= 4; ++i) {
        // Each lambda captures i by value, so the property named vRib3 reads and writes vRib(3) of
        // the record.
        RecordProperty p { QStringLiteral("vRib%1").arg(i), Type::Text,
            [i](business::RecordClass& r) { return vb::Variant(static_cast<C&>(r).vRib(i)); },
            [i](business::RecordClass& r, const vb::Variant& v) {
                // A null value is written as an empty text, which the header comment above gives
                // as "no value".
                static_cast<C&>(r).setVRib(i, v.isNull() ? QString() : v.toString());
            } };
        const Part part = parts[i - 1];
        p.maxLength = part.length;
        // The check returns the reason at the first character outside the allowed set; an empty
        // text passes since the loop has nothing to refuse. Example: "12A45" for the bank code
        // stops at 'A' because letters is false, and "12ab" for the account stops at 'a' since
        // only 'A' to 'Z' are allowed.
        p.check = [part](const QString& text, business::RecordClass&) {
            for (QChar c : text) {
                const ushort u = c.unicode();
                if ((u >= '0' && u <= '9') || (part.letters && u >= 'A' && u <= 'Z'))
                    continue;
                return QStringLiteral("Les éléments du R.I.B sont incorrects : ") + QString::fromUtf8(part.caption)
                    + (part.letters ? QStringLiteral(" ne contient que des chiffres et des lettres majuscules")
                                    : QStringLiteral(" ne contient que des chiffres"))
                    + QStringLiteral(" (« ") + text + QStringLiteral(" » reçu).");
            }
            return QString();
        };
        list.push_back(std::move(p));
    }
}

// The third party's name in its linked application: by account for the accounting application,
// by code for the others; empty when it cannot be read.
QString thirdPartyName(const QString& letter, const QString& type, const QString& code, const QString& account)
{
    // Without the linked application's letter or a third-party type there is nothing to look up,
    // so the name is empty before any reading.
    if (letter.isEmpty() || type.isEmpty())
        return {};
    // Any RuntimeError or standard exception of the reading is swallowed, so reading vNom gives an
    // empty name rather than failing the call.
    try {
        link::DescTiers map;
        link::ReadThirdPartyRecord(letter, type, map);
        // The description read for that application and type names the field holding the name;
        // with no such field there is nothing to read.
        if (map.ChampNom.isEmpty())
            return {};
        std::unique_ptr<dao::Recordset> tiers, adresse;
        // Either a false result or no third-party recordset gives an empty name.
        if (!link::FindThirdParty(letter, type, code, account, map, tiers, adresse, true) || !tiers)
            return {};
        const vb::Variant name = tiers->value(map.ChampNom);
        return name.isNull() ? QString() : name.toString();
    } catch (const vb::RuntimeError&) {
        return {};
    } catch (const std::exception&) {
        return {};
    }
}

// vNom is worked out on each read from the record's application, type, code and account; the empty
// braces leave it without a setter.
template <class C> RecordProperty nameOfThirdParty()
{
    return { QStringLiteral("vNom"), Type::Text, [](business::RecordClass& r) {
                auto& c = static_cast<C&>(r);
                return vb::Variant(thirdPartyName(c.vProvApp(), c.VTypeTiers(), c.vCode(), c.vCompte()));
            },
        {} };
}

// "S" on the spot, "H" elsewhere; "" only as read back, never taken for "S".
RecordProperty hsPlace(RecordProperty p)
{
    // Only one character fits; "S" and "H" always pass, and an empty text passes only while the
    // record's vHsplace is already empty, so an empty value can be written back as read but never
    // clears a stored S or H. The cast to ClsReg ties this check to payments.
    p.maxLength = 1;
    p.check = [](const QString& text, business::RecordClass& r) {
        if (text == QLatin1String("S") || text == QLatin1String("H")
            || (text.isEmpty() && static_cast<receivables::ClsReg&>(r).vHsplace().isEmpty()))
            return QString();
        return QStringLiteral("La valeur de vHsplace doit être S (sur place) ou H (hors place) (« ") + text
            + QStringLiteral(" » reçu).");
    };
    return p;
}

std::vector<RecordProperty> dueDateProperties()
{
    using E = receivables::ClsEch;
    // The list keeps the order of the class; numbers are bounded where declared, e.g. vNumero and
    // vNumRela within 0 to 32767, so 40000 lies outside their range.
    std::vector<RecordProperty> p {
        within(readOnly("vNumEch", Type::Integer, &E::vNumEch), KeyNumberRange),
        readWrite("VTypeTiers", Type::Text, &E::VTypeTiers, &E::setVTypeTiers),
        readWrite("vCode", Type::Text, &E::vCode, &E::setVCode),
        readWrite("vCompte", Type::Text, &E::vCompte, &E::setVCompte),
        readWrite("vProvApp", Type::Text, &E::vProvApp, &E::setVProvApp),
        readWrite("vProvFic", Type::Text, &E::vProvFic, &E::setVProvFic),
        readWrite("vNumGest", Type::Text, &E::vNumGest, &E::setVNumGest),
        within(readWrite("vNumEcr", Type::Integer, &E::vNumEcr, &E::setVNumEcr), KeyNumberRange),
        within(readWrite("vNumero", Type::Integer, &E::vNumero, &E::setVNumero), { 0, INT16_MAX }),
        readWrite("vRefDoc", Type::Text, &E::vRefDoc, &E::setVRefDoc),
        readWrite("vDateP", Type::Date, &E::vDateP, &E::setVDateP),
        readWrite("vDateE", Type::Date, &E::vDateE, &E::setVDateE),
        readWrite("vDateTraite", Type::Date, &E::vDateTraite, &E::setVDateTraite),
        limited(readWrite("vLibelle", Type::Text, &E::vLibelle, &E::setVLibelle), 50),
        readWrite("vModeP", Type::Text, &E::vModeP, &E::setVModeP),
        readWrite("vJournal", Type::Text, &E::vJournal, &E::setVJournal),
        readWrite("vCodeDev", Type::Text, &E::vCodeDev, &E::setVCodeDev),
        readWrite("vMtDev", Type::Amount, &E::vMtDev, &E::setVMtDev),
        readWrite("vMtIDev", Type::Amount, &E::vMtIDev, &E::setVMtIDev),
        readWrite("vMtRglDev", Type::Amount, &E::vMtRglDev, &E::setVMtRglDev),
        within(readWrite("vNumRela", Type::Integer, &E::vNumRela, &E::setVNumRela), { 0, INT16_MAX }),
        readWrite("vNote", Type::Text, &E::vNote, &E::setVNote),
        readWrite("vflRg", Type::Boolean, &E::vflRg, &E::setVflRg),
        readWrite("vFllien", Type::Boolean, &E::vFllien, &E::setVFllien),
        readOnly("vMontantFacDev", Type::Amount, &E::vMontantFacDev),
        readOnly("VFicNomEnclair", Type::Text, &E::VFicNomEnclair),
        readWrite("Exception", Type::Text, &E::Exception, &E::setException),
    };
    // vNom comes last, after the class's own properties.
    p.push_back(nameOfThirdParty<E>());
    return p;
}

std::vector<RecordProperty> paymentProperties()
{
    using R = receivables::ClsReg;
    // Payments use the same kinds of bounds as due dates, plus the vHsplace check and vNumRemise
    // from -3 upward.
    std::vector<RecordProperty> p {
        within(readWrite("vNumRgl", Type::Integer, &R::vNumRgl, &R::setVNumRgl), KeyNumberRange),
        readWrite("VTypeTiers", Type::Text, &R::VTypeTiers, &R::setVTypeTiers),
        readWrite("vCode", Type::Text, &R::vCode, &R::setVCode),
        readWrite("vCompte", Type::Text, &R::vCompte, &R::setVCompte),
        readWrite("vProvApp", Type::Text, &R::vProvApp, &R::setVProvApp),
        readWrite("vProvFic", Type::Text, &R::vProvFic, &R::setVProvFic),
        readWrite("vNumGest", Type::Text, &R::vNumGest, &R::setVNumGest),
        within(readWrite("vNumEcr", Type::Integer, &R::vNumEcr, &R::setVNumEcr), KeyNumberRange),
        readWrite("vRefDoc", Type::Text, &R::vRefDoc, &R::setVRefDoc),
        readWrite("vDateR", Type::Date, &R::vDateR, &R::setVDateR),
        readWrite("vDateE", Type::Date, &R::vDateE, &R::setVDateE),
        readWrite("vDateA", Type::Date, &R::vDateA, &R::setVDateA),
        readWrite("vModeP", Type::Text, &R::vModeP, &R::setVModeP),
        readWrite("vJournal", Type::Text, &R::vJournal, &R::setVJournal),
        readWrite("vCodeDev", Type::Text, &R::vCodeDev, &R::setVCodeDev),
        readWrite("vMtDev", Type::Amount, &R::vMtDev, &R::setVMtDev),
        readWrite("vMtPointe", Type::Amount, &R::vMtPointe, &R::setVMtPointe),
        readWrite("VTypeEcart", Type::Text, &R::VTypeEcart, &R::setVTypeEcart),
        readWrite("vCheque", Type::Text, &R::vCheque, &R::setVCheque),
        readWrite("vRefbqe", Type::Text, &R::vRefbqe, &R::setVRefbqe),
        readWrite("vDomi", Type::Text, &R::vDomi, &R::setVDomi),
        readWrite("vAccept", Type::Text, &R::vAccept, &R::setVAccept),
        hsPlace(readWrite("vHsplace", Type::Text, &R::vHsplace, &R::setVHsplace)),
        // -3: a payment no remittance may take.
        within(readWrite("vNumRemise", Type::Integer, &R::vNumRemise, &R::setVNumRemise), { -3, INT32_MAX }),
        readWrite("vTypeRemise", Type::Text, &R::vTypeRemise, &R::setVTypeRemise),
        readWrite("vFlAvoir", Type::Boolean, &R::vFlAvoir, &R::setVFlAvoir),
        readWrite("vFlRembourse", Type::Boolean, &R::vFlRembourse, &R::setVFlRembourse),
        readWrite("vFlAcompte", Type::Boolean, &R::vFlAcompte, &R::setVFlAcompte),
        readWrite("vFlImpaye", Type::Boolean, &R::vFlImpaye, &R::setVFlImpaye),
        readWrite("vFlTransfert", Type::Boolean, &R::vFlTransfert, &R::setVFlTransfert),
        readWrite("vFlPurge", Type::Boolean, &R::vFlPurge, &R::setVFlPurge),
        readWrite("vFlCaisse", Type::Boolean, &R::vFlCaisse, &R::setVFlCaisse),
        readWrite("vflRg", Type::Boolean, &R::vflRg, &R::setVflRg),
        readOnly("vFlLien", Type::Boolean, &R::vFlLien),
        limited(readWrite("vLibelle", Type::Text, &R::vLibelle, &R::setVLibelle), 60),
        readWrite("vNote", Type::Text, &R::vNote, &R::setVNote),
        readOnly("vNbEch", Type::Integer, &R::vNbEch),
        readWrite("vLibelleComp", Type::Text, &R::vLibelleComp, &R::setVLibelleComp),
        readWrite("vNoteComp", Type::Text, &R::vNoteComp, &R::setVNoteComp),
        readWrite("vMtRglAuto", Type::Amount, &R::vMtRglAuto, &R::setVMtRglAuto),
        readWrite("vFlRegAuto", Type::Boolean, &R::vFlRegAuto, &R::setVFlRegAuto),
        readWrite("vMontantEcart", Type::Amount, &R::vMontantEcart, &R::setVMontantEcart),
        readWrite("Exception", Type::Text, &R::Exception, &R::setException),
    };
    // The table ends with vNom followed by vRib1 to vRib4, in that order.
    p.push_back(nameOfThirdParty<R>());
    addRib<R>(p);
    return p;
}

std::vector<RecordProperty> journalProperties()
{
    using J = business::ClsJournal;
    // vFlCaisse and vFlContrepartie are whole numbers held to -1, 0 or 1; journals get no vNom,
    // only the four bank-detail parts appended after vSolde.
    std::vector<RecordProperty> p {
        readWrite("vCode", Type::Text, &J::vCode, &J::setVCode),
        limited(readWrite("vNom", Type::Text, &J::vNom, &J::setVNom), 50),
        readWrite("VType", Type::Text, &J::VType, &J::setVType),
        within(readWrite("vFlCaisse", Type::Integer, &J::vFlCaisse, &J::setVFlCaisse), { -1, 1 }),
        within(readWrite("vFlContrepartie", Type::Integer, &J::vFlContrepartie, &J::setVFlContrepartie), { -1, 1 }),
        readWrite("vNote", Type::Text, &J::vNote, &J::setVNote),
        readWrite("vCmpt", Type::Text, &J::vCmpt, &J::setVCmpt),
        readWrite("vDomi", Type::Text, &J::vDomi, &J::setVDomi),
        readWrite("vEmet", Type::Text, &J::vEmet, &J::setVEmet),
        readWrite("vTranspac", Type::Text, &J::vTranspac, &J::setVTranspac),
        readWrite("vCheque", Type::Double, &J::vCheque, &J::setVCheque),
        readWrite("vCarteParametreLCR", Type::Text, &J::vCarteParametreLCR, &J::setVCarteParametreLCR),
        readWrite("vCarteParametrePREL", Type::Text, &J::vCarteParametrePREL, &J::setVCarteParametrePREL),
        readWrite("vCarteParametreVIR", Type::Text, &J::vCarteParametreVIR, &J::setVCarteParametreVIR),
        // Writing the balance has no effect: it is read only here.
        readOnly("vSolde", Type::Amount, &J::vSolde),
    };
    addRib<J>(p);
    return p;
}

} // namespace

const std::vector<RecordProperty>& RecordProperties(RecordKind kind)
{
    // All three statics are declared before the switch, so the first call of any kind builds every
    // table once; the references returned stay valid for the rest of the program.
    static const std::vector<RecordProperty> due = dueDateProperties();
    static const std::vector<RecordProperty> payment = paymentProperties();
    static const std::vector<RecordProperty> journal = journalProperties();
    // RecordKind::Journal breaks out of the switch and, like any value the cases do not match,
    // gets the journal table.
    switch (kind) {
    case RecordKind::DueDate:
        return due;
    case RecordKind::Payment:
        return payment;
    case RecordKind::Journal:
        break;
    }
    return journal;
}

const RecordProperty* FindRecordProperty(RecordKind kind, const QString& name)
{
    // A linear search in table order; the first name equal while ignoring case wins, so "VNUMECH"
    // finds vNumEch. The pointer refers into the static table.
    for (const RecordProperty& p : RecordProperties(kind))
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

} // namespace fo::automation
