// Bits of the grid's Style and the causes of its movements, as hosts read and set them.
#pragma once

namespace fo::grid {

namespace gridstyle {
// Each flag is a separate bit, so several combine with | in one long and are tested one at a time
// with &, as Scroll::hasStyle does with NoNewLine.
constexpr long FormatLigne = 0x1;
constexpr long CellLost = 0x2;
constexpr long CellGot = 0x4;
constexpr long Memory = 0x8;
constexpr long LineGot = 0x10;
constexpr long LineLost = 0x20;
constexpr long UpToHeader = 0x40;
constexpr long Recordset = 0x80;
constexpr long NoNewLine = 0x100;
constexpr long HeaderSort = 0x200;
constexpr long Layouts = 0x400;
constexpr long Complement = 0x800;
constexpr long FormatCol = 0x1000;
constexpr long SortAtOnce = 0x2000;
constexpr long ComplementValidate = 0x4000;
constexpr long SimpleClick = 0x8000;
constexpr long ForcerSortie = 0x10000;
constexpr long FixedFirstColumn = 0x20000;
constexpr long NoAddToComplement = 0x40000;
constexpr long ModificationColonnage = 0x80000;
// This is the next bit above ModificationColonnage, which is the highest flag in this list.
constexpr long OnePastLast = 0x100000;
} // namespace gridstyle

// Movement codes of Deplacement.
namespace movement {
// The relative steps are negative and the other codes positive, so the two groups share no value.
constexpr int NextCell = -1;
constexpr int PreviousCell = -2;
constexpr int LineUp = -3;
constexpr int LineDown = -4;
constexpr int PageUp = -5;
constexpr int PageDown = -6;
constexpr int FirstLine = -7;
constexpr int LastLine = -8;
// Insert and Delete have the same values as cause::Insert and cause::Delete.
constexpr int Insert = 1;
constexpr int Delete = 2;
constexpr int GoToLine = 6;
constexpr int FirstCell = 7;
constexpr int Validate = 8;
constexpr int Sort = 9;
} // namespace movement

namespace cause {
constexpr int Insert = 1;
constexpr int Delete = 2;
// 64 is also the value of gridstyle::UpToHeader.
constexpr int ToHeader = 64;
// The codes from 100 up are above every positive movement code. Scroll stores them in m_cause, for
// example Setup at the end of FinParam and Saisie in setSaisie.
constexpr int Curlig = 100;
constexpr int Curcol = 101;
constexpr int MoveCellule = 102;
constexpr int Mouse = 103;
constexpr int ScrollBar = 104;
constexpr int Setup = 106;
constexpr int Saisie = 107;
constexpr int FullRedraw = 108;
constexpr int Resize = 109;
} // namespace cause

} // namespace fo::grid
