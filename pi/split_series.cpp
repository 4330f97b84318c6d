// The binary splitting of pi/split_series.h, in four parts: the memory
// functions GMP allocates through, the trees of the three series, the
// divisions, and the conversion to base 10000; RunSplitSeries at the end
// puts them on the threads and watches them.
//
// A range k0..k1-1 of a row (x, c) is held as two integers:
//   P, a multiple of every 2k + 1 of the range, and
//   T with T / D = sum (-1)^k x^(-2(k - k0)) / (2k + 1),  D = P x^(2(k1 - k0)),
// one term being T = (-1)^k x^2, P = 2k + 1. Two neighbours combine as
//   T = T_left D_right + P_left T_right,  P = P_left P_right,
// after dividing out the factor their odd divisors share (Tree::Combine);
// D is formed only where it is needed, from P and a power of x^2
// (RowPowers). The whole row is c atan(1/x) = c T / (x D).
#include "pi/split_series.h"

#include "pi/big_integer.h"
#include "pi/odd_factors.h"
#include "pi/parallel_division.h"
#include "pi/parallel_product.h"
#include "pi/task_pool.h"
#include "system/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// ---- Memory -------------------------------------------------------------

// What a thread of an evaluation calls when GMP is refused memory; set while
// the thread works for one.
thread_local const std::function<void()>* outOfMemoryHandler = nullptr;

[[noreturn]] void GmpOutOfMemory()
{
    if (outOfMemoryHandler != nullptr && *outOfMemoryHandler)
        (*outOfMemoryHandler)();
    std::_Exit(1);
}

void* GmpAllocate(std::size_t bytes)
{
    void* block = std::malloc(bytes);
    if (block == nullptr)
        GmpOutOfMemory();
    return block;
}

void* GmpReallocate(void* block, std::size_t, std::size_t bytes)
{
    void* moved = std::realloc(block, bytes);
    if (moved == nullptr)
        GmpOutOfMemory();
    return moved;
}

void GmpFree(void* block, std::size_t)
{
    std::free(block);
}

// GMP's memory functions are the process's; these are malloc's own with the
// refusal handled, so setting them once, before any evaluation, changes
// nothing for any other user of GMP in the process.
void InstallGmpMemoryFunctions()
{
    static std::once_flag once;
    std::call_once(once, [] { mp_set_memory_functions(GmpAllocate, GmpReallocate, GmpFree); });
}

// Sets the handler for the thread while it works for an evaluation.
class OutOfMemoryScope {
public:
    explicit OutOfMemoryScope(const std::function<void()>* handler)
        : saved_(outOfMemoryHandler)
    {
        outOfMemoryHandler = handler;
    }
    ~OutOfMemoryScope() { outOfMemoryHandler = saved_; }
    OutOfMemoryScope(const OutOfMemoryScope&) = delete;
    OutOfMemoryScope& operator=(const OutOfMemoryScope&) = delete;

private:
    const std::function<void()>* saved_;
};

// A one-limb integer that shares a word, for products by values that may
// not fit an unsigned long (32 bits on Windows).
mpz_srcptr WordView(mpz_t view, const mp_limb_t& word)
{
    return mpz_roinit_n(view, &word, 1);
}

// ---- Shared state -------------------------------------------------------

// Ranges of fewer terms are summed term by term.
constexpr std::int64_t LeafTerms = 32;
// Ranges of at least this many terms hand their left half to another thread.
constexpr std::int64_t SpawnTerms = 1024;
// Combinations whose operands have at least this many limbs run their
// products as tasks.
constexpr mp_size_t CombineSpawnLimbs = 10000;
// The conversion's pieces of at most this many limbs go through GMP's own
// conversion to decimal.
constexpr int DigitLeafLimbs = 1024;
// Pieces of at least this many limbs hand their upper half to another thread.
constexpr int DigitSpawnLimbs = 8192;

// The phases' shares of an evaluation's time on 8 threads
// (docs/performance.md): the trees 2.4 s, the last division 0.55 s and the
// digits 0.45 s of 3.4 s at 10,000,000 decimals (the other rows divide
// while the last tree ends).
constexpr double SeriesWeight = 0.70;
constexpr double DivisionWeight = 0.16;
constexpr double DigitsWeight = 0.14;

struct Evaluation {
    int n = 0;
    Limb* sum = nullptr;
    TaskPool pool;
    std::size_t cut = 0; // RunSplitSeries sets it
    // The divisor limbs from which a division runs over the threads
    // (ParallelDivide's own default; never on one thread).
    std::size_t divisionCut = 0;
    bool seriesAtOnce = true;
    std::atomic<bool> stop { false };
    std::atomic<int> phase { static_cast<int>(SplitPhase::Series) };
    // Work units done and to do per phase (Series: the trees' estimates;
    // Division: three rows; Digits: limbs).
    std::atomic<std::int64_t> seriesDone { 0 };
    std::int64_t seriesTotal = 1;
    std::atomic<int> divisionsDone { 0 };
    std::atomic<std::int64_t> limbsDone { 0 };
    std::atomic<bool> treeDone[3] {};
    std::atomic<int> treesDone { 0 };
    bool finished = false; // under `mutex`
    std::mutex mutex;
    std::condition_variable changed;

    std::atomic<bool> failedOutside { false };
    // The odd primes below the longest row's terms, for CommonOddFactor.
    std::vector<std::uint32_t> primes;

    bool Failed() const { return pool.Failed() || failedOutside.load(); }
    bool Stopped() const { return stop.load(std::memory_order_relaxed) || Failed(); }
};

// ---- The trees ----------------------------------------------------------

// An integer of a range, exact (shift 0) or, at the top of a tree, its
// leading bits: the value is m * 2^shift.
struct Scaled {
    BigInteger m;
    std::uint64_t shift = 0;

    // Keeps the leading `bits` bits, the rest cut toward zero.
    void Keep(std::size_t bits)
    {
        const std::size_t length = mpz_sizeinbase(m.get(), 2);
        if (mpz_sgn(m.get()) == 0 || length <= bits)
            return;
        mpz_tdiv_q_2exp(m.get(), m.get(), length - bits);
        shift += length - bits;
    }
};

// A range's T and P; the root's D once the tree is done.
struct Range {
    Scaled t, p, d;
};

// B of split_series.h for last index n: the bits of 10^(4n), below
// 4n log2(10) + 1 < 13.288 n + 1, and the guards of the division and the
// top of the tree (more bits than B are as exact).
std::size_t SplitKeptBits(int n)
{
    return static_cast<std::size_t>(n) * 13288 / 1000 + 2 + split_bounds::FractionGuardBits
        + split_bounds::DivisionGuardBits + split_bounds::TruncationGuardBits;
}

// The estimate of a range's work: a term of a leaf one unit, a combination
// of `terms` terms terms * log2(terms) / 4 (its products grow a little
// faster than their length).
std::int64_t CombineWork(std::int64_t terms)
{
    return static_cast<std::int64_t>(static_cast<double>(terms) * std::log2(double(terms)) / 4);
}

std::int64_t TreeWork(std::int64_t terms)
{
    if (terms <= LeafTerms)
        return terms;
    const std::int64_t left = terms / 2;
    return TreeWork(left) + TreeWork(terms - left) + CombineWork(terms);
}

// The powers X^s of a row's X = x^2 that its combinations take, s the
// terms of a right-hand range, each as an odd part u^s (X = u 2^v) shifted
// by v s: a few per level of the tree, the longest as long as the root's D.
// The short ones are made at once; each long one, from a shorter one by
// squaring, is a task of its own beside the tree, which a combination
// waits for only when it needs that power (the longest ones only the top
// levels need, the last).
class RowPowers {
public:
    RowPowers(Evaluation& evaluation, unsigned long x2, std::int64_t terms)
        : e_(evaluation)
    {
        odd_ = x2;
        while (odd_ % 2 == 0) {
            odd_ /= 2;
            ++twos_;
        }
        // The right-hand terms of every range the tree splits, and the
        // whole row for its D.
        Need(terms);
        sizes_.push_back(terms);
        std::sort(sizes_.begin(), sizes_.end());
        sizes_.erase(std::unique(sizes_.begin(), sizes_.end()), sizes_.end());
        powers_.resize(sizes_.size());
        made_.reset(new TaskPool::Group[sizes_.size()]);
        for (std::size_t i = 0; i < sizes_.size(); ++i) {
            if (sizes_[i] < LongPowerTerms)
                Make(i);
            else
                e_.pool.Spawn(made_[i], [this, i] { Make(i); });
        }
    }
    ~RowPowers()
    {
        for (std::size_t i = 0; i < sizes_.size(); ++i)
            e_.pool.Wait(made_[i]);
    }
    RowPowers(const RowPowers&) = delete;
    RowPowers& operator=(const RowPowers&) = delete;

    // X^s, s one of the sizes above; waits for it if it is still made.
    void Of(std::int64_t s, mpz_srcptr& odd, std::uint64_t& shift)
    {
        const auto i = static_cast<std::size_t>(
            std::lower_bound(sizes_.begin(), sizes_.end(), s) - sizes_.begin());
        e_.pool.Wait(made_[i]);
        odd = powers_[i].get();
        shift = static_cast<std::uint64_t>(twos_) * static_cast<std::uint64_t>(s);
    }

private:
    // Powers from this many terms (about 10,000 limbs and more) are made
    // beside the tree.
    static constexpr std::int64_t LongPowerTerms = 32768;

    void Need(std::int64_t terms)
    {
        if (terms <= LeafTerms || std::find(seen_.begin(), seen_.end(), terms) != seen_.end())
            return;
        seen_.push_back(terms);
        const std::int64_t left = terms / 2;
        sizes_.push_back(terms - left);
        Need(left);
        Need(terms - left);
    }

    // u^s from the longest power of at most half s: its square times
    // u^(s - 2 half), a short power.
    void Make(std::size_t i)
    {
        if (e_.Stopped())
            return;
        const std::int64_t s = sizes_[i];
        std::size_t half = i;
        while (half > 0 && 2 * sizes_[half - 1] > s)
            --half;
        mpz_ptr out = powers_[i].get();
        if (half == 0 || sizes_[half - 1] < 4) {
            mpz_ui_pow_ui(out, odd_, static_cast<unsigned long>(s));
            return;
        }
        e_.pool.Wait(made_[half - 1]);
        const BigInteger& base = powers_[half - 1];
        ParallelMultiply(out, base.get(), base.get(), &e_.pool, e_.cut);
        BigInteger rest;
        mpz_ui_pow_ui(rest.get(), odd_, static_cast<unsigned long>(s - 2 * sizes_[half - 1]));
        ParallelMultiply(out, out, rest.get(), &e_.pool, e_.cut);
    }

    Evaluation& e_;
    unsigned long odd_ = 1;
    int twos_ = 0;
    std::vector<std::int64_t> seen_;
    std::vector<std::int64_t> sizes_;
    std::vector<BigInteger> powers_;
    std::unique_ptr<TaskPool::Group[]> made_;
};

class Tree {
public:
    // `keptBits`: B of split_series.h, the bits the top of the tree keeps.
    Tree(Evaluation& evaluation, const GaussRow& row, std::size_t keptBits, RowPowers& powers)
        : e_(evaluation)
        , x2_(static_cast<unsigned long>(row.reciprocal) * row.reciprocal)
        , keptBits_(keptBits)
        , powers_(powers)
    {
    }

    // The range k0..k1-1 at `depth` levels below the root: its T and P.
    void Sum(std::int64_t k0, std::int64_t k1, Range& out, int depth = 0)
    {
        if (e_.Stopped())
            return;
        if (k1 - k0 <= LeafTerms) {
            Leaf(k0, k1, out);
            e_.seriesDone.fetch_add(k1 - k0, std::memory_order_relaxed);
            return;
        }
        const std::int64_t middle = k0 + (k1 - k0) / 2;
        Range left, right;
        if (k1 - k0 >= SpawnTerms) {
            TaskPool::Group group;
            e_.pool.Spawn(group, [&] { Sum(k0, middle, left, depth + 1); });
            Sum(middle, k1, right, depth + 1);
            e_.pool.Wait(group);
        } else {
            Sum(k0, middle, left, depth + 1);
            Sum(middle, k1, right, depth + 1);
        }
        if (e_.Stopped())
            return;
        Combine(k0, middle, k1, left, right, out);
        if (depth < split_bounds::TruncatedLevels) {
            out.t.Keep(keptBits_);
            out.p.Keep(keptBits_);
        }
        e_.seriesDone.fetch_add(CombineWork(k1 - k0), std::memory_order_relaxed);
    }

    // The row's D = P X^K from the root's P, K its terms.
    void RootDenominator(std::int64_t terms, Range& root)
    {
        mpz_srcptr power = nullptr;
        std::uint64_t shift = 0;
        powers_.Of(terms, power, shift);
        ParallelMultiply(root.d.m.get(), root.p.m.get(), power, &e_.pool, e_.cut);
        root.d.shift = root.p.shift + shift;
        root.p.m.Release();
    }

private:
    void Leaf(std::int64_t k0, std::int64_t k1, Range& out)
    {
        mpz_t view;
        mp_limb_t word = 0;
        mpz_set_ui(out.t.m.get(), x2_);
        if (k0 % 2 != 0)
            mpz_neg(out.t.m.get(), out.t.m.get());
        mpz_set_ui(out.p.m.get(), static_cast<unsigned long>(2 * k0 + 1));
        for (std::int64_t k = k0 + 1; k < k1; ++k) {
            const auto odd = static_cast<unsigned long>(2 * k + 1);
            word = static_cast<mp_limb_t>(odd) * x2_;
            mpz_srcptr dk = WordView(view, word);
            mpz_mul(out.t.m.get(), out.t.m.get(), dk);
            if (k % 2 == 0)
                mpz_addmul_ui(out.t.m.get(), out.p.m.get(), x2_);
            else
                mpz_submul_ui(out.t.m.get(), out.p.m.get(), x2_);
            mpz_mul_ui(out.p.m.get(), out.p.m.get(), odd);
        }
        // P the odd divisors' least common multiple L: the term of k in T
        // carries P / (2k + 1), a multiple of P / L, so T divides by P / L.
        BigInteger lcm, excess;
        mpz_set_ui(lcm.get(), 1);
        for (std::int64_t k = k0; k < k1; ++k)
            mpz_lcm_ui(lcm.get(), lcm.get(), static_cast<unsigned long>(2 * k + 1));
        if (mpz_cmp(lcm.get(), out.p.m.get()) != 0) {
            mpz_divexact(excess.get(), out.p.m.get(), lcm.get());
            mpz_divexact(out.t.m.get(), out.t.m.get(), excess.get());
            mpz_swap(out.p.m.get(), lcm.get());
        }
    }

    void Multiply(Scaled& result, const Scaled& a, const Scaled& b)
    {
        ParallelMultiply(result.m.get(), a.m.get(), b.m.get(), &e_.pool, e_.cut);
        result.shift = a.shift + b.shift;
    }

    // T = T_left D_right + P_left T_right and P = P_left P_right, with
    // D_right = P_right X^m, m the right range's terms, all three divided by
    // the factor g that the two halves' odd divisors share: T's first part
    // takes P_right / g, its second part and P take P_left / g. T and P are
    // then shorter by g, T / D as it was, and P stays a multiple of the odd
    // divisors' least common multiple, or near it, where their product
    // would be two to six times as long at the top of the tree.
    // The division needs exact integers: the top of a tree, where they may
    // have been cut, keeps its factor. Products of long operands run at
    // once as tasks; each operand is released once its products are done.
    void Combine(std::int64_t k0, std::int64_t middle, std::int64_t k1, Range& left, Range& right,
        Range& out)
    {
        Scaled shared; // P_right / g
        const Scaled* rightP = &right.p;
        if (left.p.shift == 0 && right.p.shift == 0) {
            BigInteger g;
            CommonOddFactor(e_.primes, k0, middle, k1, g.get());
            if (mpz_cmp_ui(g.get(), 1) != 0) {
                mpz_divexact(left.p.m.get(), left.p.m.get(), g.get());
                mpz_divexact(shared.m.get(), right.p.m.get(), g.get());
                rightP = &shared;
            }
        }
        Scaled second;
        auto first = [&] {
            // T_left (P_right / g) X^m
            Scaled d;
            mpz_srcptr power = nullptr;
            powers_.Of(k1 - middle, power, d.shift);
            ParallelMultiply(d.m.get(), rightP->m.get(), power, &e_.pool, e_.cut);
            d.shift += rightP->shift;
            shared.m.Release();
            Multiply(out.t, left.t, d);
            left.t.m.Release();
        };
        auto rest = [&] {
            Multiply(second, left.p, right.t);
            right.t.m.Release();
            Multiply(out.p, left.p, right.p);
        };
        if (right.t.m.Limbs() >= CombineSpawnLimbs) {
            TaskPool::Group group;
            e_.pool.Spawn(group, first);
            rest();
            e_.pool.Wait(group);
        } else {
            first();
            rest();
        }
        left.p.m.Release();
        right.p.m.Release();
        // The two parts of T lined up exactly at the smaller power of two.
        if (out.t.shift > second.shift) {
            mpz_mul_2exp(out.t.m.get(), out.t.m.get(), out.t.shift - second.shift);
            out.t.shift = second.shift;
        } else {
            mpz_mul_2exp(second.m.get(), second.m.get(), second.shift - out.t.shift);
        }
        mpz_add(out.t.m.get(), out.t.m.get(), second.m.get());
    }

    Evaluation& e_;
    unsigned long x2_;
    std::size_t keptBits_;
    RowPowers& powers_;
};

// ---- The divisions ------------------------------------------------------

// F of split_series.h: the bits of the rows' binary quotients.
std::size_t FractionBits(mpz_srcptr scale)
{
    return mpz_sizeinbase(scale, 2) + split_bounds::FractionGuardBits;
}

// floor(c 2^F T' / (x D')) of a row, T' and D' cut to the precision
// split_series.h's bound takes.
void RowQuotient(Evaluation& e, const GaussRow& row, Range& range, std::size_t fractionBits,
    BigInteger& quotient)
{
    mpz_ptr t = range.t.m.get();
    mpz_ptr d = range.d.m.get();
    // T and D at the same power of two, exactly.
    if (range.t.shift > range.d.shift)
        mpz_mul_2exp(t, t, range.t.shift - range.d.shift);
    else
        mpz_mul_2exp(d, d, range.d.shift - range.t.shift);
    const std::size_t precision = fractionBits + split_bounds::DivisionGuardBits;
    const std::size_t bits = mpz_sizeinbase(d, 2);
    if (bits > precision) {
        const std::size_t cut = bits - precision;
        mpz_fdiv_q_2exp(t, t, cut);
        mpz_fdiv_q_2exp(d, d, cut);
    }
    BigInteger numerator;
    mpz_mul_2exp(numerator.get(), t, fractionBits);
    range.t.m.Release();
    mpz_mul_ui(numerator.get(), numerator.get(), static_cast<unsigned long>(row.coefficient));
    mpz_mul_ui(d, d, static_cast<unsigned long>(row.reciprocal));
    ParallelDivide(quotient.get(), nullptr, numerator.get(), d, &e.pool, e.divisionCut);
    range.d.m.Release();
    e.divisionsDone.fetch_add(1, std::memory_order_relaxed);
}

// ---- The digits ---------------------------------------------------------

// powers[j] = 10^(4 * 2^j) for 2^j below `limbs`.
void MakePowers(Evaluation& e, int limbs, std::vector<BigInteger>& powers)
{
    powers.emplace_back();
    mpz_set_ui(powers[0].get(), LimbBase);
    while ((std::int64_t { 1 } << powers.size()) < limbs && !e.Stopped()) {
        BigInteger square;
        ParallelMultiply(square.get(), powers.back().get(), powers.back().get(), &e.pool, e.cut);
        powers.push_back(std::move(square));
    }
}

// 10^(4 n) from the powers: the product of those of n's bits.
void MakeScale(Evaluation& e, const std::vector<BigInteger>& powers, int n, BigInteger& scale)
{
    mpz_set_ui(scale.get(), 1);
    for (std::size_t j = 0; j < powers.size() && !e.Stopped(); ++j)
        if ((n >> j) & 1)
            ParallelMultiply(scale.get(), scale.get(), powers[j].get(), &e.pool, e.cut);
}

// Writes `value` (below 10^(4 count)) as `count` base-10000 limbs into
// sum[first..first + count - 1], most significant first.
void Digits(
    Evaluation& e, const std::vector<BigInteger>& powers, BigInteger& value, int first, int count)
{
    if (e.Stopped())
        return;
    if (count <= DigitLeafLimbs) {
        const std::size_t places = static_cast<std::size_t>(count) * DigitsPerLimb;
        std::unique_ptr<char[]> text(new char[places + 2]);
        mpz_get_str(text.get(), 10, value.get());
        const std::size_t written = std::strlen(text.get());
        // Right-aligned into `places` digits, zeros in front.
        std::unique_ptr<char[]> padded(new char[places]);
        std::memset(padded.get(), '0', places - written);
        std::memcpy(padded.get() + places - written, text.get(), written);
        for (int i = 0; i < count; ++i) {
            const char* digits = padded.get() + static_cast<std::size_t>(i) * DigitsPerLimb;
            e.sum[first + i] = (digits[0] - '0') * 1000 + (digits[1] - '0') * 100
                + (digits[2] - '0') * 10 + (digits[3] - '0');
        }
        e.limbsDone.fetch_add(count, std::memory_order_relaxed);
        return;
    }
    // The lower half a power of two of limbs: 2^j < count.
    int j = 0;
    while ((2 << j) < count)
        ++j;
    const int lower = 1 << j;
    BigInteger upper, rest;
    ParallelDivide(upper.get(), rest.get(), value.get(), powers[static_cast<std::size_t>(j)].get(),
        &e.pool, e.divisionCut);
    value.Release();
    if (count >= DigitSpawnLimbs) {
        TaskPool::Group group;
        e.pool.Spawn(group, [&] { Digits(e, powers, upper, first, count - lower); });
        Digits(e, powers, rest, first + count - lower, lower);
        e.pool.Wait(group);
    } else {
        Digits(e, powers, upper, first, count - lower);
        Digits(e, powers, rest, first + count - lower, lower);
    }
}

// ---- The whole ----------------------------------------------------------

void SumRow(Evaluation& e, int row, Range& range)
{
    const std::int64_t terms = split_bounds::TermCount(e.n, GaussSeries[row]);
    const auto x2
        = static_cast<unsigned long>(GaussSeries[row].reciprocal) * GaussSeries[row].reciprocal;
    RowPowers powers(e, x2, terms);
    Tree tree(e, GaussSeries[row], SplitKeptBits(e.n), powers);
    tree.Sum(0, terms, range);
    if (!e.Stopped())
        tree.RootDenominator(terms, range);
    e.treeDone[row].store(true);
    // The divisions' phase begins when the last tree ends.
    if (e.treesDone.fetch_add(1) + 1 == 3)
        e.phase.store(static_cast<int>(SplitPhase::Division));
    e.changed.notify_all();
}

void Evaluate(Evaluation& e)
{
    const int n = e.n;
    Range ranges[3];
    BigInteger quotients[3];
    std::vector<BigInteger> powers;
    BigInteger scale;
    {
        TaskPool::Group scaleGroup;
        e.pool.Spawn(scaleGroup, [&] {
            MakePowers(e, n + 1, powers);
            MakeScale(e, powers, n, scale);
        });
        // Each row divides as soon as its tree ends, so that the shorter
        // trees' divisions run while the longest tree ends, and their
        // integers are released sooner.
        auto sumAndDivide = [&](int row) {
            SumRow(e, row, ranges[row]);
            if (e.Stopped())
                return;
            e.pool.Wait(scaleGroup);
            if (e.Stopped())
                return;
            RowQuotient(
                e, GaussSeries[row], ranges[row], FractionBits(scale.get()), quotients[row]);
        };
        TaskPool::Group rows;
        if (e.seriesAtOnce) {
            for (int row = 1; row < 3; ++row)
                e.pool.Spawn(rows, [&, row] { sumAndDivide(row); });
            sumAndDivide(0);
        } else {
            for (int row = 0; row < 3; ++row)
                sumAndDivide(row);
        }
        e.pool.Wait(rows);
        e.pool.Wait(scaleGroup);
    }
    if (e.Stopped())
        return;
    // pi 2^F, then pi 10^(4n) from it by one product.
    BigInteger pi;
    for (int row = 0; row < 3; ++row) {
        if (GaussSeries[row].firstAdded)
            mpz_add(pi.get(), pi.get(), quotients[row].get());
        else
            mpz_sub(pi.get(), pi.get(), quotients[row].get());
        quotients[row].Release();
    }
    ParallelMultiply(pi.get(), pi.get(), scale.get(), &e.pool, e.cut);
    mpz_fdiv_q_2exp(pi.get(), pi.get(), FractionBits(scale.get()));
    scale.Release();
    e.phase.store(static_cast<int>(SplitPhase::Digits));
    Digits(e, powers, pi, 0, n + 1);
}

SplitProgress ProgressOf(const Evaluation& e)
{
    SplitProgress progress;
    progress.phase = static_cast<SplitPhase>(e.phase.load());
    const double series = std::min(1.0, double(e.seriesDone.load()) / double(e.seriesTotal));
    const double divisions = e.divisionsDone.load() / 3.0;
    const double digits = double(e.limbsDone.load()) / double(e.n + 1);
    switch (progress.phase) {
    case SplitPhase::Series:
        progress.phaseShare = series;
        progress.shareDone = SeriesWeight * series;
        break;
    case SplitPhase::Division:
        progress.phaseShare = divisions;
        progress.shareDone = SeriesWeight + DivisionWeight * divisions;
        break;
    case SplitPhase::Digits:
        progress.phaseShare = digits;
        progress.shareDone = SeriesWeight + DivisionWeight + DigitsWeight * digits;
        break;
    }
    return progress;
}

} // namespace

bool SplitSeriesHolds(int n)
{
    static_assert(split_bounds::OddDivisorsFit(LastLimbIndex(1'000'000'000, 3)));
    return n >= SplitShortestIndex && n <= LastLimbIndex(1'000'000'000, 3);
}

std::size_t SplitProductCutLimbs(int n, int threads)
{
    if (threads <= 1)
        return static_cast<std::size_t>(-1);
    // The result's bits, 4n log2(10) < 13.3 n, in limbs.
    const auto resultLimbs = static_cast<std::size_t>(n) * 133 / 10 / GMP_NUMB_BITS + 1;
    return std::max(ParallelProductLimbs, resultLimbs / 2);
}

std::uint64_t SplitSeriesPeakBytes(int n)
{
    // Measured on 8 threads with the three trees at once, the whole process:
    // 40 bytes a decimal at 1,000,000 decimals, 25 at 10,000,000 and 19 at
    // 100,000,000 (docs/performance.md); a margin above each.
    return static_cast<std::uint64_t>(n) * DigitsPerLimb * 28 + (std::uint64_t { 64 } << 20);
}

SeriesOutcome RunSplitSeries(
    SeriesArrays& arrays, const RowDoneCallback& rowDone, const SplitSeriesOptions& options)
{
    if (!SplitSeriesHolds(arrays.n) || arrays.sum == nullptr)
        return SeriesOutcome::NotHeld;
    InstallGmpMemoryFunctions();
    std::unique_ptr<Evaluation> evaluation(new (std::nothrow) Evaluation);
    if (!evaluation)
        return SeriesOutcome::OutOfMemory;
    Evaluation& e = *evaluation;
    e.n = arrays.n;
    e.sum = arrays.sum;
    e.seriesAtOnce = options.seriesAtOnce;
    std::int64_t longestRow = 0;
    for (const GaussRow& row : GaussSeries)
        longestRow = std::max(longestRow, split_bounds::TermCount(e.n, row));
    try {
        e.primes = OddPrimesBelow(static_cast<std::uint32_t>(longestRow));
    } catch (const std::bad_alloc&) {
        return SeriesOutcome::OutOfMemory;
    }
    for (const GaussRow& row : GaussSeries)
        e.seriesTotal += TreeWork(split_bounds::TermCount(e.n, row));

    const int threads = FastSeriesThreads(options.threads, e.n);
    e.cut = options.productCutLimbs != 0 ? options.productCutLimbs
                                         : SplitProductCutLimbs(e.n, threads);
    e.divisionCut = threads > 1 ? 0 : static_cast<std::size_t>(-1);
    std::unique_ptr<WorkerThreads> own;
    // An evaluation of one thread touches none of the kept threads, so that
    // such evaluations may run at once (each of its own then has one thread
    // beside the watching one).
    WorkerThreads* workers = threads > 1 ? options.workers : nullptr;
    if (workers == nullptr) {
        own.reset(new (std::nothrow) WorkerThreads);
        if (!own)
            return SeriesOutcome::OutOfMemory;
        workers = own.get();
    }
    const std::function<void()>* handler = &options.outOfMemory;
    int rowsShown = 0;
    // The root task: everything, then the end of every Serve.
    TaskPool::Group root;
    try {
        e.pool.Spawn(root, [&] {
            try {
                Evaluate(e);
            } catch (...) {
                // Memory for the evaluation's own pieces ran out.
                e.failedOutside.store(true);
            }
            {
                std::lock_guard lock(e.mutex);
                e.finished = true;
            }
            e.changed.notify_all();
            e.pool.Finish();
        });
    } catch (const std::bad_alloc&) {
        return SeriesOutcome::OutOfMemory;
    }
    workers->Run(threads + 1, [&](int index) {
        OutOfMemoryScope scope(handler);
        if (index > 0) {
            e.pool.Serve();
            return;
        }
        if (workers->Started() == 0) {
            // No thread beside this one: it computes, unwatched.
            e.pool.Serve();
            return;
        }
        std::unique_lock lock(e.mutex);
        const auto interval = std::chrono::duration<double>(ProgressIntervalSeconds);
        while (!e.finished) {
            e.changed.wait_for(lock, interval);
            // The first two rows' lines as their trees end, in order.
            while (rowsShown < 2 && e.treeDone[rowsShown].load() && !e.Stopped()) {
                lock.unlock();
                if (rowDone)
                    rowDone(rowsShown);
                lock.lock();
                ++rowsShown;
            }
            if (e.finished)
                break;
            if (options.progress) {
                lock.unlock();
                const bool go_on = options.progress(ProgressOf(e));
                lock.lock();
                if (!go_on)
                    e.stop.store(true);
            }
        }
    });
    if (e.Failed())
        return SeriesOutcome::OutOfMemory;
    if (e.stop.load())
        return SeriesOutcome::Stopped;
    for (; rowsShown < 3; ++rowsShown)
        if (rowDone)
            rowDone(rowsShown);
    return SeriesOutcome::Done;
}
