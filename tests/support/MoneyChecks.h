// Checks of the money that remittances and the accounting transfer move, usable after any step
// of a scenario: no payment remitted or transferred twice, and the files' totals equal to what
// the database holds. Each returns the problems found, empty when all is well.
#pragma once

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/Currency.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <set>

namespace fotest {

// The detail amounts and the total of a bank file (CFONB 160 bills or transfers, Banque de France
// 240), in cents.
struct BankFileSums {
    qint64 details = 0; // sum of the detail records
    qint64 total = -1; // the total record's amount; -1 without one
    int detailCount = 0;
    QStringList problems;
};

inline BankFileSums ReadBankFileSums(const QByteArray& file)
{
    BankFileSums s;
    const int length = file.size() % 240 == 0 && file.size() % 160 != 0 ? 240 : 160;
    if (file.isEmpty() || file.size() % length != 0) {
        s.problems << QStringLiteral("taille %1 : pas un multiple de %2").arg(file.size()).arg(length);
        return s;
    }
    for (qsizetype at = 0; at < file.size(); at += length) {
        const QByteArray r = file.mid(at, length);
        const QByteArray code = r.left(2);
        QByteArray amount;
        if (length == 240)
            amount = r.mid(228, 12);
        else if (r.mid(2, 2) == "60")
            amount = r.mid(102, 12);
        else
            amount = r.mid(102, 16);
        bool ok = false;
        const qint64 cents = amount.toLongLong(&ok);
        const bool detail = code == "06" || code == "04";
        const bool total = code == "08" || code == "09";
        if ((detail || total) && !ok)
            s.problems << QStringLiteral("montant illisible '%1' au record %2").arg(QString::fromLatin1(amount)).arg(at / length + 1);
        if (detail) {
            s.details += cents;
            ++s.detailCount;
        } else if (total) {
            s.total = cents;
        }
    }
    if (s.total != s.details)
        s.problems << QStringLiteral("total %1 pour des détails de %2").arg(s.total).arg(s.details);
    return s;
}

// Every remittance of payments holds its payments once and its amount is their sum (to the cent
// for the modes with a bank file, whose details are rounded one by one); no payment names a
// remittance that does not exist; a bank file, when given, carries that amount.
inline QStringList RemittanceProblems(fo::dao::Database& db, qint32 number = 0, const QByteArray& bankFile = {})
{
    QStringList problems;
    auto remises = db.OpenRecordset(QStringLiteral("SELECT Numero, Montant, ModeP FROM Remise")
            + (number > 0 ? QStringLiteral(" WHERE Numero = %1").arg(number) : QString()),
        fo::dao::dbOpenSnapshot);
    for (; !remises->isEOF(); remises->MoveNext()) {
        const qint32 n = remises->value(0).toLong();
        const fo::vb::Currency amount = remises->value(1).toCurrency();
        const QString mode = remises->value(2).toString();
        if (mode == QLatin1String("E"))
            continue; // cash: no payment rows
        const bool file = mode == QLatin1String("L") || mode == QLatin1String("R") || mode == QLatin1String("V")
            || mode == QLatin1String("P");
        auto payments = db.OpenRecordset(
            QStringLiteral("SELECT MontantDev, NumRgl, ModeP FROM Reglement WHERE NumRemise = %1").arg(n),
            fo::dao::dbOpenSnapshot);
        fo::vb::Currency sum;
        for (; !payments->isEOF(); payments->MoveNext()) {
            const fo::vb::Currency a = payments->value(0).toCurrency();
            sum += file ? a.roundHalfUp(2) : a;
            // Bills take bills of exchange and promissory notes; the others their own mode only.
            const QString paid = payments->value(2).toString();
            if (paid != mode && !(mode == QLatin1String("L") && paid == QLatin1String("R")))
                problems << QStringLiteral("remise %1 (%2) : règlement %3 en mode %4").arg(n).arg(mode).arg(payments->value(1).toLong()).arg(paid);
        }
        if (sum != amount)
            problems << QStringLiteral("remise %1 : montant %2, règlements %3").arg(n).arg(amount.toFixed(4), sum.toFixed(4));
        if (!bankFile.isEmpty() && number > 0) {
            const BankFileSums f = ReadBankFileSums(bankFile);
            problems << f.problems;
            if (f.total != amount.roundHalfUp(2).raw() / 100)
                problems << QStringLiteral("remise %1 : fichier %2 centimes, base %3").arg(n).arg(f.total).arg(amount.toFixed(2));
        }
    }
    auto orphans = db.OpenRecordset(QStringLiteral("SELECT NumRgl, NumRemise FROM Reglement WHERE NumRemise <> 0 AND "
                                                   "NumRemise NOT IN (SELECT Numero FROM Remise)"),
        fo::dao::dbOpenSnapshot);
    for (; !orphans->isEOF(); orphans->MoveNext())
        problems << QStringLiteral("règlement %1 : remise %2 inexistante").arg(orphans->value(0).toLong()).arg(orphans->value(1).toLong());
    return problems;
}

// The fixed-record accounting files ("ECR" + journal + ".DAT") of a folder: each file balances
// and no piece appears twice (an entry written by two runs). Pieces are compared whole: a bank
// line alone names no third party, so two payments' pieces may share it. Scenarios whose entries
// may legitimately repeat word for word should give each payment its own reference, or a label
// of its own within the entry's 20 characters (a refund note's is "Trop perçu " and its
// payment's label).
inline QStringList TransferFileProblems(const QString& folder)
{
    QStringList problems;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({ QStringLiteral("ECR*.DAT") }, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            problems << name + QStringLiteral(" : illisible");
            continue;
        }
        const QByteArray all = f.readAll();
        if (all.size() % 922 != 0)
            problems << name + QStringLiteral(" : taille %1").arg(all.size());
        QMap<QByteArray, int> seen;
        QByteArray piece;
        QString pieceText;
        auto endPiece = [&] {
            if (!piece.isEmpty() && ++seen[piece] == 2)
                problems << name + QStringLiteral(" : écriture en double : ") + pieceText;
            piece.clear();
            pieceText.clear();
        };
        qint64 debit = 0, credit = 0;
        for (qsizetype at = 0; at + 922 <= all.size(); at += 922) {
            const QByteArray r = all.mid(at, 922);
            if (r.at(871) == '1')
                endPiece();
            // A settlement difference or a day's cash total names no payment: two payments' alike
            // lines are two entries, and one transferred twice shows in its piece's other lines.
            if (!r.contains("Ecart de r") && !r.contains("Total r") && !r.contains("Total R")) {
                piece += r;
                if (pieceText.isEmpty())
                    pieceText = QString::fromLatin1(r.left(103)).simplified();
            }
            auto cents = [](const QByteArray& text) {
                QByteArray t = text.trimmed();
                t.replace(',', "");
                return t.toLongLong();
            };
            debit += cents(r.mid(83, 20));
            credit += cents(r.mid(103, 20));
        }
        endPiece();
        if (debit != credit)
            problems << name + QStringLiteral(" : débit %1, crédit %2 (centimes)").arg(debit).arg(credit);
    }
    return problems;
}

// What the fixed-record accounting files of a folder post, in cents, as debit minus credit,
// by "account|currency" as the records name them.
inline QMap<QString, qint64> TransferFilePostings(const QString& folder)
{
    QMap<QString, qint64> posted;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({ QStringLiteral("ECR*.DAT") }, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray all = f.readAll();
        auto cents = [](const QByteArray& text) {
            QByteArray t = text.trimmed();
            t.replace(',', "");
            return t.toLongLong();
        };
        for (qsizetype at = 0; at + 922 <= all.size(); at += 922) {
            const QByteArray r = all.mid(at, 922);
            const QString key = QString::fromLatin1(r.mid(8, 9)).trimmed() + QLatin1Char('|')
                + QString::fromLatin1(r.mid(783, 8)).trimmed();
            posted[key] += cents(r.mid(83, 20)) - cents(r.mid(103, 20));
        }
    }
    return posted;
}

// The payments not yet transferred, by number: taken before a transfer for TransferMarkProblems.
inline std::set<qint32> UntransferredPayments(fo::dao::Database& db)
{
    std::set<qint32> numbers;
    auto rs = db.OpenRecordset(QStringLiteral("SELECT NumRgl FROM Reglement WHERE FlTransfert = 0"), fo::dao::dbOpenSnapshot);
    for (; !rs->isEOF(); rs->MoveNext())
        numbers.insert(rs->value(0).toLong());
    return numbers;
}

// No payment transferred without its remittance marked, among the remittances whose payments are
// all transferred. A cheque remittance is entered by itself, whatever its payments, so it is marked
// once they are all transferred. A bill remittance is entered only through its payments not yet
// transferred: it is marked when the transfer wrote one of them (one of untransferredBefore), and
// one holding only payments transferred earlier (a cheque transferred, then made a bill) stays
// unmarked. Cash remittances follow a rule of their own.
inline QStringList TransferMarkProblems(fo::dao::Database& db, const std::set<qint32>& untransferredBefore)
{
    QStringList problems;
    auto rs = db.OpenRecordset(QStringLiteral("SELECT Numero, ModeP FROM Remise WHERE FlTransfert = 0 AND ModeP <> 'E' AND "
                                              "Numero IN (SELECT NumRemise FROM Reglement WHERE FlTransfert <> 0) AND "
                                              "Numero NOT IN (SELECT NumRemise FROM Reglement WHERE FlTransfert = 0)"),
        fo::dao::dbOpenSnapshot);
    for (; !rs->isEOF(); rs->MoveNext()) {
        const qint32 number = rs->value(0).toLong();
        bool entered = rs->value(1).toString() == QLatin1String("C");
        if (!entered) {
            auto payments = db.OpenRecordset(
                QStringLiteral("SELECT NumRgl FROM Reglement WHERE NumRemise = %1").arg(number), fo::dao::dbOpenSnapshot);
            for (; !entered && !payments->isEOF(); payments->MoveNext())
                entered = untransferredBefore.count(payments->value(0).toLong()) != 0;
        }
        if (entered)
            problems << QStringLiteral("remise %1 : règlements transférés, remise non marquée").arg(number);
    }
    return problems;
}

} // namespace fotest
