// Blocks laid out on pages: page breaks, headers, pending closing blocks, foot blocks, labels,
// and the drawing of frames, lines, images and texts.
#include "report/engine/ReportEngine.h"

#include "platform/vb/RuntimeError.h"
#include "report/engine/ReportServices.h"
#include "report/engine/BlockDrawing.h"
#include "report/archive/PageStore.h"
#include "report/archive/StoredDocument.h"

namespace fo::report {

namespace {

// "(Total)" gives "Total" and sets the flag. PrintBlock skips such names among the opening blocks,
// but still registers them among the closing blocks.
QString stripParentheses(const QString& name, bool* wasInParentheses)
{
    QString n = name.trimmed();
    *wasInParentheses = n.startsWith(QLatin1Char('(')) && n.endsWith(QLatin1Char(')'));
    if (*wasInParentheses)
        n = n.mid(1, n.size() - 2).trimmed();
    return n;
}

} // namespace

// A name that reads as a number is a block index: "3" gives block 3 when it exists and -1
// otherwise. Any other name is the first block whose trimmed name matches, ignoring case.
int ReportEngine::FindBlockByName(const QString& name) const
{
    const QString wanted = name.trimmed();
    bool number = false;
    const int index = wanted.toInt(&number);
    if (number)
        return index >= 0 && index < int(m_layout.blocks.size()) ? index : -1;
    for (size_t i = 0; i < m_layout.blocks.size(); ++i)
        if (m_layout.blocks[i].name.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// The designer analyses a script whose new blocks its layout does not hold yet: they are added.
int ReportEngine::analysedBlockNamed(const QString& name)
{
    const int b = FindBlockByName(name);
    if (b >= 0 || name.trimmed().isEmpty())
        return b;
    LayoutBlock added;
    added.name = name.trimmed();
    m_layout.blocks.push_back(added);
    return int(m_layout.blocks.size()) - 1;
}

// The count of this rubric's elements in the block, minus one: one occurrence gives 0. None, or an
// unknown block, gives -1.
int ReportEngine::FindElementInBlock(const QString& block, int rubric) const
{
    const int b = FindBlockByName(block);
    if (b < 0)
        return -1;
    int count = 0;
    for (int index : m_layout.blocks[b].elements) {
        const LayoutElement& e = m_layout.elements[index];
        if (e.kind == KindRubric && e.rubric == rubric)
            ++count;
    }
    return count - 1;
}

// The page's bottom cursor minus the heights held back for pending closing blocks and for queued
// foot blocks.
int ReportEngine::usableBottom() const
{
    return m_bottomCursor - m_pageEndReserved - m_footQueued;
}

int ReportEngine::RemainingHeight() const
{
    // Before a page is open, the whole page height counts as free.
    if (!m_pageOpen)
        return m_pageHeight;
    return usableBottom() - m_y;
}

// Empty and blank parts are dropped: "A, ,B" gives A and B.
QStringList ReportEngine::splitNames(const QString& list) const
{
    QStringList names;
    for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty())
            names << part.trimmed();
    return names;
}

// The opening and closing parts are added together: "Entete...Pied" counts both blocks. Each
// counted block adds its height plus the vertical gap. Unknown, not-printed and foot blocks add
// nothing.
int ReportEngine::blockHeights(const QString& name) const
{
    int total = 0;
    QString all = name;
    all.replace(QStringLiteral("..."), QStringLiteral(","));
    for (const QString& part : splitNames(all)) {
        bool parenthesised = false;
        const int b = FindBlockByName(stripParentheses(part, &parenthesised));
        if (b >= 0 && !m_layout.blocks[b].notPrinted && !m_layout.blocks[b].atFoot)
            total += m_layout.blocks[b].height() + m_layout.verticalGap;
    }
    return total;
}

void ReportEngine::SetPageHeader(const QString& name)
{
    m_headers = QStringList { name.trimmed() };
    // The designer's analysis counts the blocks of page headers among the script's blocks.
    if (analysis)
        PrintBlock(name, 0);
}

void ReportEngine::AddPageHeaderBlock(const QString& name)
{
    const QString n = name.trimmed();
    for (const QString& h : m_headers)
        if (h.compare(n, Qt::CaseInsensitive) == 0)
            return;
    m_headers << n;
    if (analysis)
        PrintBlock(n, 0);
}

void ReportEngine::EjectPage(bool newPage)
{
    EndPrintedPage();
    if (newPage)
        NouvellePage();
}

// The options are upper-cased, then "TEMP" becomes T, "SAV" becomes s and "SAP" becomes S. The
// letters C, s, S and B set notPrinted, breakBefore, breakAfter and atFoot, and V empties the
// block's fields. A letter preceded by '-' clears its setting: "TEMP -C" prints the block again,
// but for its next print only. Only the first occurrence of each letter is read.
void ReportEngine::ModifyBlock(const QString& name, const QString& options)
{
    // The designer's analysis walks the script over no layout of its own: nothing to change.
    if (analysis)
        return;
    const int b = FindBlockByName(name);
    if (b < 0)
        return;
    QString text = options.toUpper();
    text.replace(QStringLiteral("TEMP"), QStringLiteral("T"));
    text.replace(QStringLiteral("SAV"), QStringLiteral("s"));
    text.replace(QStringLiteral("SAP"), QStringLiteral("S"));
    LayoutBlock& blk = m_layout.blocks[b];
    bool emptied = false;
    for (int index : blk.elements)
        if (m_layout.elements[index].isField() && (m_layout.elements[index].options & OptionEmptied))
            emptied = true;
    // The emptied state counts as true when any field of the block is emptied. restoreTemporary
    // applies it to every field.
    const BlockFlags before { blk.notPrinted, blk.breakBefore, blk.breakAfter, blk.atFoot, emptied };
    // Only the first temporary change records the state. Later changes therefore restore to the
    // state before the first one.
    if (text.contains(QLatin1Char('T')) && !m_temporary.contains(b))
        m_temporary.insert(b, before);
    auto flag = [&](QChar letter) -> std::optional<bool> {
        const qsizetype at = text.indexOf(letter);
        if (at < 0)
            return std::nullopt;
        // An absent letter gives nullopt and leaves the setting unchanged. The flags are stored as
        // -1 and 0.
        return !(at > 0 && text.at(at - 1) == QLatin1Char('-'));
    };
    if (auto v = flag(QLatin1Char('C')))
        blk.notPrinted = *v ? -1 : 0;
    if (auto v = flag(QLatin1Char('s')))
        blk.breakBefore = *v ? -1 : 0;
    if (auto v = flag(QLatin1Char('S')))
        blk.breakAfter = *v ? -1 : 0;
    if (auto v = flag(QLatin1Char('B')))
        blk.atFoot = *v ? -1 : 0;
    if (auto v = flag(QLatin1Char('V')))
        for (int index : blk.elements)
            if (m_layout.elements[index].isField()) {
                qint16& o = m_layout.elements[index].options;
                o = *v ? qint16(o | OptionEmptied) : qint16(o & ~OptionEmptied);
            }
}

void ReportEngine::SetBlockEmpty(int block, bool empty)
{
    // An index out of range is ignored.
    if (block < 0 || block >= int(m_layout.blocks.size()))
        return;
    for (int index : m_layout.blocks[block].elements)
        if (m_layout.elements[index].isField()) {
            qint16& o = m_layout.elements[index].options;
            o = empty ? qint16(o | OptionEmptied) : qint16(o & ~OptionEmptied);
        }
}

// printBlockNumber calls this after a block prints, or when it is skipped as not printed. A
// temporary change thus lasts for exactly one print.
void ReportEngine::restoreTemporary(int block)
{
    auto it = m_temporary.find(block);
    if (it == m_temporary.end())
        return;
    // Kept for a layout that has been replaced since: nothing of it is left to restore.
    if (block < 0 || block >= int(m_layout.blocks.size())) {
        m_temporary.erase(it);
        return;
    }
    LayoutBlock& blk = m_layout.blocks[block];
    blk.notPrinted = it->notPrinted;
    blk.breakBefore = it->breakBefore;
    blk.breakAfter = it->breakAfter;
    blk.atFoot = it->atFoot;
    for (int index : blk.elements)
        if (m_layout.elements[index].isField()) {
            qint16& o = m_layout.elements[index].options;
            o = it->empty ? qint16(o | OptionEmptied) : qint16(o & ~OptionEmptied);
        }
    m_temporary.erase(it);
}

// Records how many closing blocks are pending, and which page headers stand, before a loop starts.
ReportEngine::LoopMark ReportEngine::BeginLoop() const
{
    LoopMark mark;
    mark.pageEnd = m_pageEnd.size();
    mark.groupEnd = m_groupEnd.size();
    mark.headers = m_headers;
    mark.nothingPending = m_pageEnd.empty() && m_groupEnd.empty();
    return mark;
}

void ReportEngine::EndLoop(const LoopMark& mark)
{
    // Closing blocks of groups registered during the loop print when it ends.
    if (m_groupEnd.size() > mark.groupEnd)
        printPendingGroupEnd(QString(), m_groupEnd.size() - mark.groupEnd);
    if (m_headers != mark.headers) {
        size_t count = m_pageEnd.size() > mark.pageEnd ? m_pageEnd.size() - mark.pageEnd : 0;
        // With nothing pending at the start, the page's closing blocks of the loop are those newer
        // than the first entry registered under a header of the mark. New entries go to the front.
        // With [X, Y] where Y belongs to a marked header, only X prints. A match at the front, or
        // no match at all, prints every entry.
        if (mark.nothingPending) {
            // The entries newer than the newest one still registered under a page header.
            count = m_pageEnd.size();
            for (size_t i = 0; i < m_pageEnd.size(); ++i) {
                bool header = false;
                for (const QString& h : mark.headers)
                    header = header || h.compare(m_pageEnd[i].wholeName, Qt::CaseInsensitive) == 0;
                if (header) {
                    count = i;
                    break;
                }
            }
            if (count == 0)
                count = m_pageEnd.size();
        }
        printPendingPageEnd(count);
        m_headers = mark.headers;
    }
}

void ReportEngine::printPendingPageEnd(size_t count)
{
    // The newest entries are at the front. Printing them as a pending block skips the counting of
    // aggregates.
    count = qMin(count, m_pageEnd.size());
    // Newest first; each gives back its reserved height before it prints into it.
    const std::vector<PendingBlock> taken(m_pageEnd.begin(), m_pageEnd.begin() + qsizetype(count));
    m_pageEnd.erase(m_pageEnd.begin(), m_pageEnd.begin() + qsizetype(count));
    for (const PendingBlock& p : taken) {
        m_pageEndReserved -= p.reserved;
        if (!m_stop)
            printBlockNumber(p.block, true);
    }
}

void ReportEngine::printPendingGroupEnd(const QString& name, size_t count)
{
    count = qMin(count, m_groupEnd.size());
    // Group closing blocks are inserted at the front, so the first count entries are the newest.
    std::vector<PendingBlock> taken(m_groupEnd.begin(), m_groupEnd.begin() + qsizetype(count));
    m_groupEnd.erase(m_groupEnd.begin(), m_groupEnd.begin() + qsizetype(count));
    Q_UNUSED(name);
    // Each closing block prints on the rows its group stood on; the lists come back afterwards.
    ReportScript* script = reportServices().script;
    // Each closing block prints with the list positions saved when it was registered. The
    // positions of the moment are put back afterwards.
    const std::shared_ptr<ListPositions> current = script ? script->saveListPositions() : nullptr;
    for (const PendingBlock& p : taken) {
        if (script && p.lists)
            script->restoreListPositions(*p.lists);
        // A block also registered as a page closing block is taken off that list too, with its
        // reserved height, so it does not print twice.
        for (size_t i = 0; i < m_pageEnd.size(); ++i)
            if (m_pageEnd[i].block == p.block) {
                m_pageEndReserved -= m_pageEnd[i].reserved;
                m_pageEnd.erase(m_pageEnd.begin() + qsizetype(i));
                break;
            }
        if (!m_stop)
            printBlockNumber(p.block, true);
    }
    if (script && current)
        script->restoreListPositions(*current);
}

// A name has the form "opening...closing", each part a comma-separated list. Flag 1 registers the
// closing blocks as page closing blocks and makes the name a page header. Flag 2 registers them as
// group closing blocks, after printing the pending group closing blocks registered under the same
// name.
void ReportEngine::PrintBlock(const QString& name, int flags)
{
    if (m_stop)
        return;
    const QString whole = name.trimmed();
    if (flags & 2) {
        // The closing blocks registered under this name, and all registered after them.
        for (size_t i = m_groupEnd.size(); i-- > 0;)
            if (m_groupEnd[i].wholeName.compare(whole, Qt::CaseInsensitive) == 0) {
                printPendingGroupEnd(whole, i + 1);
                break;
            }
    }
    bool ejected = false;
    // The whole group's height, opening and closing, decides the page break. An empty page, or
    // headers being printed, are never ejected here.
    if (m_pageOpen && !m_printingHeaders && blockHeights(whole) > RemainingHeight() && m_blocksOnPage > 0) {
        EjectPage(true);
        ejected = true;
    }
    const qsizetype dots = whole.indexOf(QStringLiteral("..."));
    const QString opening = dots < 0 ? whole : whole.left(dots);
    const QString closing = dots < 0 ? QString() : whole.mid(dots + 3);
    bool isHeader = false;
    for (const QString& h : m_headers)
        isHeader = isHeader || h.compare(whole, Qt::CaseInsensitive) == 0;
    // When the page was just ejected for a header name with a closing part, its opening blocks are
    // not printed here again.
    if (!(dots >= 0 && ejected && isHeader)) {
        for (const QString& part : splitNames(opening)) {
            bool parenthesised = false;
            const QString n = stripParentheses(part, &parenthesised);
            if (parenthesised)
                continue;
            const int b = analysis ? analysedBlockNamed(n) : FindBlockByName(n);
            // An unknown opening block fails the run, while an unknown closing block is silently
            // skipped.
            if (b < 0) {
                fail(QStringLiteral("!#Le bloc \"") + n + QStringLiteral("\" n'existe pas dans le paramétrage."));
                return;
            }
            printBlockNumber(b, false);
            if (m_stop)
                return;
        }
    }
    if (dots < 0)
        return;
    for (const QString& part : splitNames(closing)) {
        bool parenthesised = false;
        const QString n = stripParentheses(part, &parenthesised);
        const int b = analysis ? analysedBlockNamed(n) : FindBlockByName(n);
        if (b < 0)
            continue;
        // A block is never registered twice as a page closing block. Its height plus gap is
        // reserved at once, so usableBottom leaves room for it.
        if (flags & 1) {
            bool already = false;
            for (const PendingBlock& p : m_pageEnd)
                already = already || p.block == b;
            if (!already) {
                const int h = m_layout.blocks[b].height() + m_layout.verticalGap;
                m_pageEnd.insert(m_pageEnd.begin(), PendingBlock { b, whole, h, nullptr });
                m_pageEndReserved += h;
            }
        } else if (flags & 2) {
            ReportScript* script = reportServices().script;
            m_groupEnd.insert(m_groupEnd.begin(),
                              PendingBlock { b, whole, 0, script ? script->saveListPositions() : nullptr });
        }
    }
    if (flags & 1)
        AddPageHeaderBlock(whole);
}

bool ReportEngine::blockHasOverflow(int block) const
{
    for (int index : m_layout.blocks[block].elements)
        if (m_layout.elements[index].options & OptionOverflow)
            return true;
    return false;
}

void ReportEngine::printBlockNumber(int b, bool pending)
{
    if (m_stop)
        return;
    LayoutBlock& blk = m_layout.blocks[b];
    // During analysis the block's open lists are recorded, and a block seen again gets its lists
    // appended.
    if (analysis) {
        // The designer learns which lists each block uses; nothing is laid out.
        ReportScript* script = reportServices().script;
        const QStringList lists = script ? script->openListNames(pending) : QStringList();
        for (AnalysedBlock& a : m_analysed)
            if (a.block.compare(blk.name.trimmed(), Qt::CaseInsensitive) == 0) {
                if (!lists.isEmpty())
                    a.lists += (a.lists.isEmpty() ? QString() : QStringLiteral(",")) + lists.join(QLatin1Char(','));
                return;
            }
        m_analysed.push_back({ blk.name.trimmed(), lists.join(QLatin1Char(',')) });
        return;
    }
    if (blk.notPrinted) {
        restoreTemporary(b);
        return;
    }
    // Pending closing blocks print totals without counting another row into them.
    if (!pending)
        countAggregates();
    if (blk.breakBefore)
        EndPrintedPage();
    // Headers printed on a new page while this block continues must not take its remainders.
    const QHash<int, QString> outerRemainders = m_remainders;
    const bool outerContinuing = m_continuing;
    m_remainders.clear();
    m_continuing = false;
    const int height = blk.height();
    // Each round prints on one page. A further round continues the texts that did not fit, on a
    // new page.
    for (int round = 0; !m_stop; ++round) {
        if (!m_pageOpen)
            NouvellePage();
        if (m_stop)
            break;
        const bool foot = blk.atFoot != 0;
        // A foot block met while the page ends, or while headers print, is drawn at once at the
        // bottom.
        if (foot && (m_insideEndOfPage || m_printingHeaders)) {
            drawFootBlocksNow(b);
            break;
        }
        int clipBottom = m_pageHeight;
        // A closing block printed while the page ends goes into the height reserved for it.
        if (height > RemainingHeight() && !m_insideEndOfPage) {
            const bool fresh = m_blocksOnPage == 0;
            if (!fresh) {
                EjectPage(true);
                if (m_stop)
                    break;
            }
            if (height > RemainingHeight()) {
                // Taller than an empty page: only texts that continue can go on; anything else
                // would eject pages for ever.
                if (!blockHasOverflow(b) || RemainingHeight() <= 0) {
                    fail(QStringLiteral("!#Le bloc \"") + blk.name.trimmed()
                         + QStringLiteral("\" est plus haut que la place libre d'une page vide.@"
                                          "L'impression est arrêtée."));
                    break;
                }
                clipBottom = usableBottom();
            }
        }
        // Any other foot block is queued and its height reserved, which shrinks usableBottom for
        // the blocks after it.
        if (foot) {
            m_footQueue.push_back(b);
            m_footQueued += height;
            break;
        }
        const QHash<int, QString> before = m_remainders;
        const bool more = ImprBlocDirect(b, m_x, m_y, clipBottom);
        ++m_blocksOnPage;
        advancePlacement(height);
        if (!more || m_stop)
            break;
        // A continuation that leaves the same remainders would eject pages for ever.
        if (m_continuing && before == m_remainders) {
            fail(QStringLiteral("!#Le texte du bloc \"") + blk.name.trimmed()
                 + QStringLiteral("\" ne peut être imprimé dans la place d'une page."));
            break;
        }
        // EjectPage may print headers through drawBlock, which overwrites m_remainders. They are
        // saved here and put back after it.
        const QHash<int, QString> remainders = m_remainders;
        EjectPage(true);
        m_remainders = remainders;
        m_continuing = true;
    }
    m_remainders = outerRemainders;
    m_continuing = outerContinuing;
    if (!m_stop && blk.breakAfter)
        EndPrintedPage();
    restoreTemporary(b);
}

void ReportEngine::drawFootBlocksNow(int b)
{
    const int height = m_layout.blocks[b].height();
    // A foot block stands just above the lowest foot drawn so far. With a bottom cursor of 1000
    // and a height of 100 it goes at 900, and a next one of 50 goes at 850.
    const int y = m_bottomCursor - height;
    if (y < m_y) {
        fail(QStringLiteral("!#Le bloc de pied \"") + m_layout.blocks[b].name.trimmed()
             + QStringLiteral("\" ne tient pas dans la page."));
        return;
    }
    // The band between the last printed line and this block gets its vertical strokes only when no
    // foot block is queued.
    if (m_footQueue.empty())
        RemplirVide(b, m_y, y);
    ImprBlocDirect(b, 0, y, m_pageHeight);
    // What is drawn at the foot is no longer free for the blocks above it.
    m_bottomCursor = y;
}

void ReportEngine::advancePlacement(int height)
{
    const int labelWidth = m_layout.labelWidth > 0 ? m_layout.labelWidth : m_pageWidth;
    m_x += labelWidth + m_layout.horizontalGap;
    // Labels advance across by width plus gap, and a new row starts when the next label would pass
    // the page width. Outside label mode every block starts a new row.
    if (m_x + labelWidth > m_pageWidth || !m_layout.labelMode) {
        m_x = 0;
        // The gap never pushes below the usable bottom: y 100, height 50, gap 10 and usable 155
        // give min(160, 155) = 155.
        m_y = qMin(m_y + height + m_layout.verticalGap, qMax(usableBottom(), m_y + height));
    }
}

void ReportEngine::RemplirVide(int block, int fromY, int toY)
{
    // Nothing is drawn for output "A", after a stop, or over an empty band.
    if (m_stop || toY <= fromY || m_output == QLatin1String("A"))
        return;
    try {
        FillFootBand(drawing(), m_layout, m_pageWidth, block, fromY, toY);
    } catch (const vb::RuntimeError& error) {
        fail(QStringLiteral("!#RemplirVide : %1 (%2)").arg(error.number()).arg(error.description()),
             QStringLiteral("Erreur"));
    } catch (const std::exception& error) {
        fail(QStringLiteral("!#RemplirVide : 5 (%1)").arg(QString::fromLocal8Bit(error.what())), QStringLiteral("Erreur"));
    }
}

void FillFootBand(OutputDevice& dev, const EditionLayout& layout, int pageWidth, int block, int fromY, int toY)
{
    if (toY <= fromY)
        return;
    const LayoutBlock& blk = layout.blocks[block];
    const QRect band(0, fromY, pageWidth, toY - fromY);
    // Only elements whose character at the same position in the block's placement text is 'B' or
    // 'X' are extended. A frame gives strokes at its left and right edges, and a vertical line
    // gives one stroke. All strokes are clipped to the band.
    for (size_t i = 0; i < blk.elements.size(); ++i) {
        const QChar code = qsizetype(i) < blk.placement.size() ? blk.placement.at(qsizetype(i)) : QChar();
        if (code != QLatin1Char('B') && code != QLatin1Char('X'))
            continue;
        const LayoutElement& e = layout.elements[blk.elements[i]];
        if (e.kind == KindFrame) {
            dev.drawLine(QPoint(e.left, fromY), QPoint(e.left, toY), e.inkColour, e.lineWidth, band);
            dev.drawLine(QPoint(e.right, fromY), QPoint(e.right, toY), e.inkColour, e.lineWidth, band);
        } else if (e.kind == KindLine && e.left == e.right) {
            dev.drawLine(QPoint(e.left, fromY), QPoint(e.left, toY), e.inkColour, e.lineWidth, band);
        }
    }
}

DeviceFont FontOfElement(const LayoutElement& e)
{
    DeviceFont font;
    // A missing face gives Courier, and a missing size gives 10.
    font.face = e.fontName.trimmed().isEmpty() ? QStringLiteral("Courier") : e.fontName.trimmed();
    font.pointSize = e.size > 0 ? e.size : 10;
    font.bold = e.bold != 0;
    font.italic = e.italic != 0;
    font.underline = e.underline != 0;
    return font;
}

DeviceFont ReportEngine::fontOf(const LayoutElement& e) const
{
    return FontOfElement(e);
}

bool ReportEngine::ImprBlocDirect(int b, int x, int y, int clipBottom)
{
    // A failure inside a value, a format or the host stops the run, which still ends cleanly.
    try {
        return drawBlock(b, x, y, clipBottom);
    } catch (const vb::RuntimeError& error) {
        fail(QStringLiteral("!#ImprBlocDirect : %1 (%2)").arg(error.number()).arg(error.description()));
    } catch (const std::exception& error) {
        fail(QStringLiteral("!#ImprBlocDirect : 5 (%1)").arg(QString::fromLocal8Bit(error.what())));
    }
    // After a failure no remainder is reported, so printBlockNumber stops continuing this block.
    return false;
}

bool ReportEngine::drawBlock(int b, int x, int y, int clipBottom)
{
    if (m_stop)
        return false;
    m_noDataYet = false;
    QHash<int, QString> remainders;
    const bool storing = m_storeWriter && m_storePageOpen;
    QStringList drawn;
    // On a continuation page the values are the remainders left by the previous page. Otherwise
    // each element computes its value.
    const bool more = DrawLayoutBlock(
        drawing(), m_layout, m_pageWidth, b, x, y, clipBottom,
        [this](int index) { return m_continuing ? m_remainders.value(index) : ElementDisplayValue(index); },
        [this] { return m_stop; }, &remainders, &m_bbox, storing ? &drawn : nullptr);
    m_remainders = remainders;
    // A stored page records each block with its position and its drawn texts. A failed write fails
    // the run.
    if (storing && !m_stop && !m_storeWriter->addBlock(b, y, drawn))
        fail(m_storeWriter->error());
    // The preview stays usable while the run goes on.
    if (storing && m_output == QLatin1String("E") && reportServices().yieldToEvents) {
        reportServices().yieldToEvents();
        // Its window may have been closed meanwhile: nothing more may be asked of it.
        if (m_stored && m_stored->askerGone()) {
            // The host pointers are dropped so nothing more is asked of the closed window, and the
            // run stops.
            m_request.FParent = nullptr;
            m_request.ListeCourante = nullptr;
            m_stop = true;
            return false;
        }
    }
    return more;
}

bool DrawLayoutBlock(OutputDevice& dev, const EditionLayout& layout, int pageWidth, int b, int x, int y,
                     int clipBottom, const std::function<QString(int)>& valueOf, const std::function<bool()>& stopped,
                     QHash<int, QString>* remainders, QRect* bbox, QStringList* drawn)
{
    const LayoutBlock& blk = layout.blocks[b];
    // The block's design coordinates are shifted so that its top lands at y.
    const int dy = y - blk.top;
    // The block's height is clipped at clipBottom: height 200 at y 900 with clipBottom 1000 leaves
    // 100.
    const QRect blockRect(x, y, layout.labelWidth > 0 ? layout.labelWidth : pageWidth,
                          qMin(blk.height(), clipBottom - y));
    bool more = false;
    for (size_t i = 0; i < blk.elements.size() && !stopped(); ++i) {
        const int index = blk.elements[i];
        const LayoutElement& e = layout.elements[index];
        // QRect built from two points includes both corners, hence the -1 on right and bottom.
        const QRect rect(QPoint(x + e.left, dy + e.top), QPoint(x + e.right - 1, dy + e.bottom - 1));
        if (bbox)
            *bbox = bbox->united(rect & blockRect);
        switch (e.kind) {
        case KindFrame:
            dev.drawFrame(rect, e.fillColour, e.inkColour, e.lineWidth, e.options & OptionRounded, blockRect);
            // Every element adds one entry, even those that draw no text, so the entries stay
            // aligned with the block's elements.
            if (drawn)
                *drawn << QString();
            continue;
        case KindLine:
            dev.drawLine(QPoint(x + e.left, dy + e.top), QPoint(x + e.right, dy + e.bottom), e.inkColour,
                         e.lineWidth, blockRect);
            if (drawn)
                *drawn << QString();
            continue;
        case KindImage:
            if (!e.imageFile.isEmpty())
                dev.drawImage(rect, e.imageFile);
            if (drawn)
                *drawn << e.imageFile;
            continue;
        default:
            break;
        }
        QString value = valueOf(index);
        if (stopped())
            break;
        const QString stored = value;
        QRect textRect = rect;
        static const QString Corr = QStringLiteral(" CORR ");
        static const QString Imgf = QStringLiteral(" IMGF ");
        if (value.startsWith(Imgf)) {
            dev.drawImage(rect, value.mid(Imgf.size()));
            if (drawn)
                *drawn << stored;
            continue;
        }
        QString marker;
        if (value.startsWith(Corr) && value.size() > Corr.size()) {
            // The character after " CORR " holds n. The text's right edge moves left by the width
            // of n zeros, "00" when n is 2.
            const int n = value.at(Corr.size()).unicode();
            marker = value.left(Corr.size() + 1);
            value = value.mid(Corr.size() + 1);
            textRect.setRight(textRect.right() - int(dev.textWidth(FontOfElement(e), QString(n, QLatin1Char('0')))));
        }
        if (e.fillColour != -1)
            dev.fillRect(rect & blockRect, e.fillColour);
        QString part;
        const QString rest = DrawElementText(dev, e, textRect, value, qMin(clipBottom, blockRect.bottom() + 1),
                                             drawn ? &part : nullptr);
        if (!rest.isEmpty()) {
            if (remainders)
                remainders->insert(index, rest);
            more = true;
        }
        // What went on to the next page is not this page's.
        if (drawn)
            *drawn << (rest.isEmpty() ? stored : marker + part);
    }
    return more;
}

QString ReportEngine::drawText(const LayoutElement& e, const QRect& rect, const QString& value, int clipBottom)
{
    return DrawElementText(drawing(), e, rect, value, clipBottom);
}

QString DrawElementText(OutputDevice& dev, const LayoutElement& e, const QRect& rect, const QString& value,
                        int clipBottom, QString* drawnPart)
{
    const DeviceFont font = FontOfElement(e);
    QString text = value;
    // A list's printed column holds its text on one line, as the list shows it: a note's lines
    // and tabs each a blank.
    if (e.options & OptionEllipsis)
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "))
            .replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\t'), QLatin1Char(' '));
    // Tabs become twelve blanks and '\n' becomes a blank, so only '\r' starts a new line.
    text.replace(QLatin1Char('\t'), QString(12, QLatin1Char(' ')));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const double lineHeight = dev.textHeight(font);
    // Alignment is held in the low two bits of textFlags.
    const int align = e.textFlags & 0x3;
    QRect clip = rect;
    if (clip.bottom() >= clipBottom)
        clip.setBottom(clipBottom - 1);
    auto drawLine = [&](const QString& line, int top) {
        dev.drawTextLine(rect, top, line, font, align == AlignCentre ? 1 : align == AlignRight ? 2 : 0, e.inkColour,
                         clip);
    };
    // A figure in a zone of one line is never broken: its second line would be clipped away.
    const bool oneLineFigure = rect.height() < 2 * lineHeight && IsFigure(text) && !text.contains(QLatin1Char('\r'));
    // Without word breaking, only the text before the first '\r' prints, and nothing is ever
    // returned as a remainder.
    if (!(e.textFlags & WordBreak) || oneLineFigure) {
        const qsizetype cr = text.indexOf(QLatin1Char('\r'));
        QString line = cr < 0 ? text : text.left(cr);
        if ((e.options & OptionEllipsis) && dev.textWidth(font, line) > rect.width()) {
            static const QString Ellipsis = QStringLiteral("\u2026");
            // The longest beginning that fits, sought by halves: a note may be thousands long.
            qsizetype fits = 0;
            // Finds the longest beginning whose text plus "…" fits the width. A line of 1000
            // characters needs about ten measurements.
            for (qsizetype high = line.size(); fits < high;) {
                const qsizetype middle = (fits + high + 1) / 2;
                if (dev.textWidth(font, line.left(middle) + Ellipsis) > rect.width())
                    high = middle - 1;
                else
                    fits = middle;
            }
            line.truncate(fits);
            drawLine(line + Ellipsis, rect.top());
            return {};
        }
        // A left-aligned text or formula ending in ':' has its colon drawn at the right edge.
        // "Total :" prints "Total " on the left and ":" on the right.
        if ((e.kind == KindText || e.kind == KindFormula) && align == 0 && !(e.textFlags & WordBreak)
            && line.endsWith(QLatin1Char(':'))) {
            line.chop(1);
            drawLine(line, rect.top());
            dev.drawTextLine(rect, rect.top(), QStringLiteral(":"), font, 2, e.inkColour, clip);
            return {};
        }
        drawLine(line, rect.top());
        return {};
    }
    const bool overflow = (e.options & OptionOverflow) != 0;
    const int width = rect.width();
    // A blank ends a line before it and is dropped; another break character stays on its line.
    const QString breaks = dev.wordBreaks();
    double top = rect.top();
    qsizetype pos = 0;
    const qsizetype length = text.size();
    while (pos < length) {
        qsizetype end = -1;
        qsizetype next = length;
        qsizetype lastEnd = -1;
        qsizetype lastNext = -1;
        // Each break character is measured with the text before it. Once too wide, the line ends
        // at the last break that fitted. If none fitted, the wide piece is kept whole up to this
        // break.
        for (qsizetype i = pos; i < length; ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('\r')) {
                if (dev.textWidth(font, text.mid(pos, i - pos)) > width && lastEnd >= 0) {
                    end = lastEnd;
                    next = lastNext;
                } else {
                    end = i;
                    next = i + 1;
                }
                break;
            }
            if (!breaks.contains(c))
                continue;
            // "porte-clé" may break after the '-', which stays on the first line. A blank ends the
            // line before itself.
            const qsizetype breakEnd = c == QLatin1Char(' ') ? i : i + 1;
            if (dev.textWidth(font, text.mid(pos, breakEnd - pos)) > width) {
                end = lastEnd >= 0 ? lastEnd : breakEnd;
                next = lastEnd >= 0 ? lastNext : i + 1;
                break;
            }
            lastEnd = breakEnd;
            lastNext = i + 1;
        }
        if (end < 0) {
            // The text left after the last break is kept whole when it fits, or when no earlier
            // break fitted.
            if (dev.textWidth(font, text.mid(pos)) > width && lastEnd >= 0) {
                end = lastEnd;
                next = lastNext;
            } else {
                end = length;
                next = length;
            }
        }
        // The first line always prints, even when clipped. After it, a line that does not fit
        // returns the rest when overflow is set, and drops it otherwise.
        if (top + lineHeight > clip.bottom() + 1 && top > rect.top()) {
            if (overflow) {
                if (drawnPart)
                    *drawnPart = text.left(pos);
                return text.mid(pos);
            }
            break;
        }
        // A text that must never be cut silently: its last line that fits takes what remains,
        // ended with "…"; so does a word wider than the element.
        const bool lastRoom = top + 2 * lineHeight > clip.bottom() + 1;
        if ((e.options & OptionEllipsis)
            && ((lastRoom && next < length) || dev.textWidth(font, text.mid(pos, end - pos)) > width)) {
            static const QString Ellipsis = QStringLiteral("\u2026");
            // On the last line that fits, the rest of the text is joined on it and shortened to
            // end with "…".
            QString rest = lastRoom ? text.mid(pos) : text.mid(pos, end - pos);
            rest.replace(QLatin1Char('\r'), QLatin1Char(' '));
            if (dev.textWidth(font, rest) > width) {
                qsizetype fits = 0;
                for (qsizetype high = rest.size(); fits < high;) {
                    const qsizetype middle = (fits + high + 1) / 2;
                    if (dev.textWidth(font, rest.left(middle) + Ellipsis) > width)
                        high = middle - 1;
                    else
                        fits = middle;
                }
                rest = rest.left(fits).trimmed() + Ellipsis;
            }
            drawLine(rest, int(top));
            if (lastRoom)
                break;
            top += lineHeight;
            pos = next;
            while (pos < length && text.at(pos) == QLatin1Char(' '))
                ++pos;
            continue;
        }
        drawLine(text.mid(pos, end - pos), int(top));
        top += lineHeight;
        pos = next;
        // Leading blanks of the next line are skipped.
        while (pos < length && text.at(pos) == QLatin1Char(' '))
            ++pos;
    }
    // The whole text was drawn, or its rest dropped, so there is no remainder.
    return {};
}

} // namespace fo::report
