// The transform product. Its divisions:
//   1. the arithmetic modulo one prime (Montgomery's, in 64-bit words), the
//      three primes and the bound that makes the product exact;
//   2. the transforms of a block in cache (radix 2, two levels a pass; the
//      forward one by decimation in frequency, the inverse by decimation in
//      time, so that neither reorders its points);
//   3. the four-step transform of a whole operand: columns, twiddles, rows;
//   4. the product modulo one prime, pass by pass over the pool;
//   5. the Chinese remainder and the carries, and NttMultiply.
#include "pi/ntt_product.h"

#include "pi/task_pool.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstdint>
#include <memory>

namespace {

using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;

// ---- 1. Arithmetic modulo a prime --------------------------------------

constexpr u64 MulMod(u64 a, u64 b, u64 p)
{
    return static_cast<u64>(static_cast<u128>(a) * b % p);
}

constexpr u64 PowMod(u64 a, u64 e, u64 p)
{
    u64 r = 1 % p;
    for (; e != 0; e >>= 1) {
        if (e & 1)
            r = MulMod(r, a, p);
        a = MulMod(a, a, p);
    }
    return r;
}

// Miller and Rabin's test with the first twelve primes as bases, which
// decides every number below 3.3 * 10^24.
constexpr bool IsPrime(u64 n)
{
    constexpr u64 bases[] = { 2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37 };
    if (n < 2)
        return false;
    for (u64 q : bases)
        if (n % q == 0)
            return n == q;
    u64 d = n - 1;
    int s = 0;
    for (; d % 2 == 0; d /= 2)
        ++s;
    for (u64 a : bases) {
        u64 x = PowMod(a, d, n);
        if (x == 1 || x == n - 1)
            continue;
        bool composite = true;
        for (int i = 1; i < s && composite; ++i) {
            x = MulMod(x, x, n);
            composite = x != n - 1;
        }
        if (composite)
            return false;
    }
    return true;
}

// log2 of the longest transform.
constexpr int MaxTransformLog2 = std::countr_zero(NttMaxCoefficients);
static_assert(NttMaxCoefficients == std::size_t { 1 } << MaxTransformLog2);

// One prime p and its constants. Numbers modulo p are held in [0, p); a
// twiddle factor is held in Montgomery's form w * 2^64 mod p.
struct Field {
    u64 p;
    u64 inverse; // p^-1 mod 2^64
    u64 montgomeryOne; // 2^64 mod p
    u64 root; // of order 2^MaxTransformLog2, Montgomery's form
    u64 rootInverse; // its inverse, Montgomery's form
};

constexpr Field MakeField(u64 p, u64 rootOfTwoAdicOrder, int twoAdicOrder)
{
    u64 inverse = p; // correct to 3 bits; each step doubles them
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - p * inverse;
    const u64 one = static_cast<u64>((static_cast<u128>(1) << 64) % p);
    const u64 root = PowMod(rootOfTwoAdicOrder, u64 { 1 } << (twoAdicOrder - MaxTransformLog2), p);
    const u64 rootInverse = PowMod(root, p - 2, p);
    return { p, inverse, one, MulMod(root, one, p), MulMod(rootInverse, one, p) };
}

// The three primes, each with an element of the order of the largest power
// of two that divides p - 1 (its 2-adic order).
constexpr Field Fields[3] = {
    MakeField(0x3fffc00000000001, 3125258717595387440, 46),
    MakeField(0x3fffbe0000000001, 202211771421370865, 41),
    MakeField(0x3fff840000000001, 1016182962405605635, 42),
};

// Why the product is exact. A coefficient of the product of two operands of
// n coefficients below 2^64 is below n * 2^128 <= 2^(128 + MaxTransformLog2),
// and the Chinese remainder gives it exactly while that is below
// p1 * p2 * p3. Each prime is above 2^61, so their product is above 2^183.
constexpr int PrimeBitsAtLeast = 61;
static_assert(2 * 64 + MaxTransformLog2 < 3 * PrimeBitsAtLeast);
// The arithmetic below asks of each prime:
//  - below 2^62: a sum of two numbers below p, and a difference plus p, stay
//    below 2^63, and Montgomery's product of a number below 2p by one below
//    p has its high word below p;
//  - above 2^62 - 2^59: a limb x less (x >> 62) * p is below 2p (Reduce);
//  - 2^MaxTransformLog2 divides p - 1, and the root has exactly that order.
constexpr bool FieldHolds(const Field& f)
{
    const u64 root = MulMod(f.root, PowMod(f.montgomeryOne, f.p - 2, f.p), f.p);
    return IsPrime(f.p) && f.p < u64 { 1 } << 62 && f.p > (u64 { 1 } << 62) - (u64 { 1 } << 59)
        && (f.p - 1) % (u64 { 1 } << MaxTransformLog2) == 0 && f.p * f.inverse == 1
        && PowMod(root, u64 { 1 } << (MaxTransformLog2 - 1), f.p) == f.p - 1;
}
static_assert(FieldHolds(Fields[0]) && FieldHolds(Fields[1]) && FieldHolds(Fields[2]));
static_assert(
    Fields[0].p != Fields[1].p && Fields[1].p != Fields[2].p && Fields[0].p != Fields[2].p);

// a * b * 2^-64 mod p, in [0, p), for a * b < p * 2^64: the low words of
// a * b and m * p are equal, so their difference is its high words'.
template <int I> inline u64 Mont(u64 a, u64 b)
{
    constexpr u64 p = Fields[I].p;
    const u128 t = static_cast<u128>(a) * b;
    const u64 m = static_cast<u64>(t) * Fields[I].inverse;
    const u64 mp = static_cast<u64>((static_cast<u128>(m) * p) >> 64);
    const u64 high = static_cast<u64>(t >> 64);
    const u64 r = high - mp;
    return high < mp ? r + p : r;
}

template <int I> inline u64 Add(u64 a, u64 b)
{
    const u64 s = a + b;
    return s >= Fields[I].p ? s - Fields[I].p : s;
}

template <int I> inline u64 Sub(u64 a, u64 b)
{
    return a >= b ? a - b : a + Fields[I].p - b;
}

// A limb modulo p.
template <int I> inline u64 Reduce(u64 x)
{
    const u64 r = x - (x >> 62) * Fields[I].p;
    return r >= Fields[I].p ? r - Fields[I].p : r;
}

// ---- 2. Transforms of a block in cache ---------------------------------

// A transform of up to this many points runs whole in cache; longer ones are
// cut into columns and rows of at most this many.
constexpr int BlockLog2 = (MaxTransformLog2 + 1) / 2;
constexpr std::size_t BlockPoints = std::size_t { 1 } << BlockLog2;
// The columns a column task gathers at once: one cache line of 64-bit words.
constexpr std::size_t Lanes = 8;

// The roots of every level of a transform of up to 2^log2 points (at most
// BlockPoints): at[h + j] = w_2h^j (w_2h a primitive 2h-th root of unity)
// for h = 1, 2, 4 ... 2^log2 / 2 and j < h, in Montgomery's form; and their
// inverses.
struct LevelRoots {
    std::unique_ptr<u64[]> forward, inverse;
};

template <int I> void MakeLevelRoots(LevelRoots& roots, int log2)
{
    constexpr Field f = Fields[I];
    assert(log2 <= BlockLog2);
    roots.forward.reset(new u64[std::size_t { 1 } << log2]);
    roots.inverse.reset(new u64[std::size_t { 1 } << log2]);
    for (int level = 0; level < log2; ++level) {
        const std::size_t h = std::size_t { 1 } << level;
        // w_2h = root^(2^MaxTransformLog2 / 2h)
        u64 w = f.root;
        u64 wi = f.rootInverse;
        for (int i = level + 1; i < MaxTransformLog2; ++i) {
            w = Mont<I>(w, w);
            wi = Mont<I>(wi, wi);
        }
        u64 x = f.montgomeryOne;
        u64 xi = f.montgomeryOne;
        for (std::size_t j = 0; j < h; ++j) {
            roots.forward[h + j] = x;
            roots.inverse[h + j] = xi;
            x = Mont<I>(x, w);
            xi = Mont<I>(xi, wi);
        }
    }
}

// The butterflies keep their numbers in [0, 2p) rather than [0, p) (Harvey's
// lazy reduction): a sum or difference of two of them, plus 2p, is below 4p
// < 2^64 and comes back to [0, 2p) with one subtraction of 2p, and
// Montgomery's product of it by a number below p is below 2p without its
// last correction.

// a * b * 2^-64 mod p, in (0, 2p), for a * b < p * 2^64.
template <int I> inline u64 MontLazy(u64 a, u64 b)
{
    constexpr u64 p = Fields[I].p;
    const u128 t = static_cast<u128>(a) * b;
    const u64 m = static_cast<u64>(t) * Fields[I].inverse;
    const u64 mp = static_cast<u64>((static_cast<u128>(m) * p) >> 64);
    return static_cast<u64>(t >> 64) + p - mp;
}

// x below 4p into [0, 2p).
template <int I> inline u64 Fold(u64 x)
{
    constexpr u64 twoP = 2 * Fields[I].p;
    return x >= twoP ? x - twoP : x;
}

// The level whose root is 1 (the forward transform's last, the inverse's
// first): every pair of neighbours into their sum and difference.
template <int I, std::size_t V> void LevelOfOne(u64* x, std::size_t m)
{
    constexpr u64 twoP = 2 * Fields[I].p;
    if (m >= 2)
        for (std::size_t s = 0; s < m; s += 2)
            for (std::size_t v = 0; v < V; ++v) {
                const u64 u = x[s * V + v];
                const u64 t = x[(s + 1) * V + v];
                x[s * V + v] = Fold<I>(u + t);
                x[(s + 1) * V + v] = Fold<I>(u + twoP - t);
            }
}

// One level of span 2h (pairs h apart, the root w_2h^j for the pair's j-th
// point) on m points: butterfly(a, b, w) on each pair's words.
template <std::size_t V, typename Butterfly>
void EachPair(u64* x, std::size_t m, std::size_t h, const u64* roots, Butterfly butterfly)
{
    for (std::size_t s = 0; s < m; s += 2 * h)
        for (std::size_t j = 0; j < h; ++j) {
            const u64 w = roots[h + j];
            u64* a = x + (s + j) * V;
            u64* b = a + h * V;
            for (std::size_t v = 0; v < V; ++v)
                butterfly(a[v], b[v], w);
        }
}

template <int I, std::size_t V>
void ForwardLevel(u64* x, std::size_t m, std::size_t h, const u64* roots)
{
    EachPair<V>(x, m, h, roots, [](u64& a, u64& b, u64 w) {
        const u64 u = a;
        const u64 t = b;
        a = Fold<I>(u + t);
        b = MontLazy<I>(u + 2 * Fields[I].p - t, w);
    });
}

// Two levels in one pass, of span 2h and h = 2q: each four points q apart
// go through both while they are in registers, quad(x0, x1, x2, x3, w0, w1,
// w2) with w0 and w1 the roots of the pairs (x0, x2) and (x1, x3) at span
// 2h and w2 that of (x0, x1) and (x2, x3) at span h.
template <std::size_t V, typename Quad>
void EachQuad(u64* x, std::size_t m, std::size_t h, const u64* roots, Quad quad)
{
    const std::size_t q = h / 2;
    for (std::size_t s = 0; s < m; s += 2 * h)
        for (std::size_t j = 0; j < q; ++j) {
            const u64 w0 = roots[h + j];
            const u64 w1 = roots[h + j + q];
            const u64 w2 = roots[q + j];
            u64* x0 = x + (s + j) * V;
            u64* x1 = x0 + q * V;
            u64* x2 = x1 + q * V;
            u64* x3 = x2 + q * V;
            for (std::size_t v = 0; v < V; ++v)
                quad(x0[v], x1[v], x2[v], x3[v], w0, w1, w2);
        }
}

template <int I, std::size_t V>
void ForwardTwoLevels(u64* x, std::size_t m, std::size_t h, const u64* roots)
{
    EachQuad<V>(x, m, h, roots, [](u64& x0, u64& x1, u64& x2, u64& x3, u64 w0, u64 w1, u64 w2) {
        constexpr u64 twoP = 2 * Fields[I].p;
        const u64 y0 = Fold<I>(x0 + x2);
        const u64 y2 = MontLazy<I>(x0 + twoP - x2, w0);
        const u64 y1 = Fold<I>(x1 + x3);
        const u64 y3 = MontLazy<I>(x1 + twoP - x3, w1);
        x0 = Fold<I>(y0 + y1);
        x1 = MontLazy<I>(y0 + twoP - y1, w2);
        x2 = Fold<I>(y2 + y3);
        x3 = MontLazy<I>(y2 + twoP - y3, w2);
    });
}

// The forward transform of m points (a power of two up to BlockPoints),
// each point V consecutive words transformed alike: natural order in, bit-
// reversed order out, numbers in [0, 2p) in and out.
template <int I, std::size_t V> void ForwardInCache(u64* x, std::size_t m, const u64* roots)
{
    std::size_t h = m / 2;
    for (; h >= 4; h /= 4)
        ForwardTwoLevels<I, V>(x, m, h, roots);
    if (h == 2)
        ForwardLevel<I, V>(x, m, 2, roots);
    LevelOfOne<I, V>(x, m);
}

template <int I, std::size_t V>
void InverseLevel(u64* x, std::size_t m, std::size_t h, const u64* roots)
{
    EachPair<V>(x, m, h, roots, [](u64& a, u64& b, u64 w) {
        const u64 u = a;
        const u64 t = MontLazy<I>(b, w);
        a = Fold<I>(u + t);
        b = Fold<I>(u + 2 * Fields[I].p - t);
    });
}

// The inverse levels of span 2q and 4q = 2h in one pass.
template <int I, std::size_t V>
void InverseTwoLevels(u64* x, std::size_t m, std::size_t q, const u64* roots)
{
    EachQuad<V>(x, m, 2 * q, roots, [](u64& x0, u64& x1, u64& x2, u64& x3, u64 w0, u64 w1, u64 w2) {
        constexpr u64 twoP = 2 * Fields[I].p;
        const u64 t1 = MontLazy<I>(x1, w2);
        const u64 t3 = MontLazy<I>(x3, w2);
        const u64 y0 = Fold<I>(x0 + t1);
        const u64 y1 = Fold<I>(x0 + twoP - t1);
        // x2 + t3 and its difference are below 4p: a product's operand.
        const u64 t2 = MontLazy<I>(x2 + t3, w0);
        const u64 t4 = MontLazy<I>(x2 + twoP - t3, w1);
        x0 = Fold<I>(y0 + t2);
        x2 = Fold<I>(y0 + twoP - t2);
        x1 = Fold<I>(y1 + t4);
        x3 = Fold<I>(y1 + twoP - t4);
    });
}

// The inverse of ForwardInCache, times m: bit-reversed order in, natural
// order out, numbers in [0, 2p) in and out.
template <int I, std::size_t V> void InverseInCache(u64* x, std::size_t m, const u64* roots)
{
    LevelOfOne<I, V>(x, m);
    std::size_t q = 2;
    for (; 4 * q <= m; q *= 4)
        InverseTwoLevels<I, V>(x, m, q, roots);
    if (q < m)
        InverseLevel<I, V>(x, m, q, roots);
}

// ---- 3. The four-step transform ----------------------------------------
//
// A transform of n = R * C points, the point j1 * C + j2 (j1 < R, j2 < C) at
// that index: with w the n-th root, w^(j k) for k = k1 + R k2 splits into
// w_R^(j1 k1) * w^(j2 k1) * w_C^(j2 k2). So the forward transform is
//   A. the transform of each column (over j1), giving k1 in bit-reversed
//      order down the column, and each point times w^(j2 k1);
//   B. the transform of each row (over j2), giving k2 in bit-reversed order.
// The point-wise product does not mind the order, and the inverse undoes B,
// then A, each with the inverse roots. A column task gathers Lanes adjacent
// columns into a block of its own (the columns' stride, a power of two, would
// otherwise fall on the same few sets of the cache).

struct Shape {
    int log2 = 0; // of the points
    int rowLog2 = 0; // of the points of a row (C)
    std::size_t points = 0;
    std::size_t rows = 1; // R
    std::size_t columns = 1; // C
    bool fourStep = false;
};

Shape ShapeFor(std::size_t coefficients)
{
    Shape s;
    s.log2 = std::bit_width(coefficients - 1);
    s.points = std::size_t { 1 } << s.log2;
    s.fourStep = s.log2 > BlockLog2;
    s.rowLog2 = s.fourStep ? (s.log2 + 1) / 2 : s.log2;
    s.columns = std::size_t { 1 } << s.rowLog2;
    s.rows = s.points / s.columns;
    return s;
}

// w^e for e < n in Montgomery's form, from two tables of about sqrt(n)
// entries: w^e = w^(e mod L) * w^(L (e / L)).
struct Twiddles {
    int lowLog2 = 0;
    std::unique_ptr<u64[]> low, high;
};

template <int I> void MakeTwiddles(Twiddles& t, const Shape& s)
{
    t.lowLog2 = (s.log2 + 1) / 2;
    const std::size_t lowCount = std::size_t { 1 } << t.lowLog2;
    const std::size_t highCount = s.points >> t.lowLog2;
    t.low.reset(new u64[lowCount]);
    t.high.reset(new u64[highCount]);
    u64 w = Fields[I].root; // of order 2^MaxTransformLog2; made of order n
    for (int i = s.log2; i < MaxTransformLog2; ++i)
        w = Mont<I>(w, w);
    u64 x = Fields[I].montgomeryOne;
    for (std::size_t e = 0; e < lowCount; ++e) {
        t.low[e] = x;
        x = Mont<I>(x, w);
    }
    const u64 step = x; // w^L
    x = Fields[I].montgomeryOne;
    for (std::size_t e = 0; e < highCount; ++e) {
        t.high[e] = x;
        x = Mont<I>(x, step);
    }
}

template <int I> inline u64 Twiddle(const Twiddles& t, std::size_t e)
{
    return Mont<I>(t.low[e & ((std::size_t { 1 } << t.lowLog2) - 1)], t.high[e >> t.lowLog2]);
}

inline std::size_t BitReversed(std::size_t x, int bits)
{
    std::size_t r = 0;
    for (int i = 0; i < bits; ++i, x >>= 1)
        r = (r << 1) | (x & 1);
    return r;
}

// ---- 4. The product modulo one prime -----------------------------------

// The tasks a pass hands to the pool besides the calling thread's own share:
// each claims pieces one after another until none is left, so that a pass
// of many pieces takes a few spawns (each wakes every waiting thread), and a
// thread the system holds up delays no more than its piece. Tasks that
// start after the last piece is claimed return at once.
constexpr int PassHelpers = 15;

// Runs work(first, last) over [0, count) in pieces, claimed by the calling
// thread and by helper tasks of the pool, or all at once without one. The
// pieces depend on the count alone, never on the threads.
template <typename Work>
void ForPieces(TaskPool* pool, std::size_t count, std::size_t pieces, const Work& work)
{
    pieces = std::clamp<std::size_t>(pieces, 1, count);
    if (pool == nullptr || pieces == 1) {
        work(std::size_t { 0 }, count);
        return;
    }
    std::atomic<std::size_t> next { 0 };
    const auto claim = [&work, &next, count, pieces] {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < pieces;)
            work(i * count / pieces, (i + 1) * count / pieces);
    };
    TaskPool::Group group;
    const std::size_t helpers = std::min<std::size_t>(PassHelpers, pieces - 1);
    for (std::size_t i = 0; i < helpers; ++i)
        pool->Spawn(group, claim);
    claim();
    pool->Wait(group);
}

// The pieces a pass over n points is cut into: enough for every thread of a
// large machine, and none of fewer than a few thousand points.
std::size_t PiecesFor(std::size_t points)
{
    return std::clamp<std::size_t>(points >> 12, 1, 256);
}

// Words that begin at a cache line: the tasks of a column pass write whole
// lines of Lanes words each, and a line shared by two tasks would pass from
// processor to processor at every write.
class LineWords {
public:
    LineWords() = default;
    explicit LineWords(std::size_t count)
        : storage_(new u64[count + WordsPerLine])
    {
        const auto address = reinterpret_cast<std::uintptr_t>(storage_.get());
        const std::size_t skip = (LineBytes - address % LineBytes) % LineBytes / sizeof(u64);
        data_ = storage_.get() + skip;
    }
    u64* get() const { return data_; }

private:
    static constexpr std::size_t LineBytes = 64;
    static constexpr std::size_t WordsPerLine = LineBytes / sizeof(u64);
    static_assert(Lanes == WordsPerLine);
    std::unique_ptr<u64[]> storage_;
    u64* data_ = nullptr;
};

// An operand's limbs, the coefficients of its polynomial.
struct Limbs {
    const mp_limb_t* at;
    std::size_t count;
};

struct Plan {
    Shape shape;
    std::size_t coefficients; // of the product
    TaskPool* pool;
};

// x (plan.shape.points words) = the forward transform of `in`, padded with
// zeros; with the four-step cut only its columns (pass A).
template <int I>
void LoadForward(u64* x, Limbs in, const Plan& plan, const LevelRoots& roots, const Twiddles& tw)
{
    const Shape& s = plan.shape;
    if (!s.fourStep) {
        for (std::size_t i = 0; i < s.points; ++i)
            x[i] = i < in.count ? Reduce<I>(in.at[i]) : 0;
        ForwardInCache<I, 1>(x, s.points, roots.forward.get());
        return;
    }
    const int rowsLog2 = s.log2 - s.rowLog2;
    ForPieces(plan.pool, s.columns / Lanes, PiecesFor(s.points), [&](std::size_t b, std::size_t e) {
        const LineWords block(s.rows * Lanes);
        for (std::size_t c = b; c < e; ++c) {
            const std::size_t c0 = c * Lanes;
            for (std::size_t r = 0; r < s.rows; ++r) {
                const std::size_t i = r * s.columns + c0;
                for (std::size_t v = 0; v < Lanes; ++v)
                    block.get()[r * Lanes + v] = i + v < in.count ? Reduce<I>(in.at[i + v]) : 0;
            }
            ForwardInCache<I, Lanes>(block.get(), s.rows, roots.forward.get());
            for (std::size_t r = 0; r < s.rows; ++r) {
                const std::size_t k1 = BitReversed(r, rowsLog2);
                u64* out = x + r * s.columns + c0;
                for (std::size_t v = 0; v < Lanes; ++v)
                    out[v] = MontLazy<I>(block.get()[r * Lanes + v], Twiddle<I>(tw, k1 * (c0 + v)));
            }
        }
    });
}

// Pass B of the four-step cut: every row's forward transform.
template <int I> void ForwardRows(u64* x, const Plan& plan, const LevelRoots& roots)
{
    const Shape& s = plan.shape;
    if (!s.fourStep)
        return;
    ForPieces(plan.pool, s.rows, PiecesFor(s.points), [&](std::size_t b, std::size_t e) {
        for (std::size_t r = b; r < e; ++r)
            ForwardInCache<I, 1>(x + r * s.columns, s.columns, roots.forward.get());
    });
}

// y = the product's transform, point by point, divided by n (x: the other
// operand's whole transform; y: the operand's, its rows not yet transformed
// when cut four-step, or y == x for a square), then the inverse of the rows
// (pass B undone).
template <int I>
void MultiplyPoints(const u64* x, u64* y, const Plan& plan, const LevelRoots& roots)
{
    const Shape& s = plan.shape;
    constexpr u64 p = Fields[I].p;
    // 2^128 / n mod p: Mont(Mont(a, b), scale) = a * b / n.
    const u64 inverseN = p - (p - 1) / s.points;
    const u64 one = Fields[I].montgomeryOne;
    const u64 scale = MulMod(MulMod(inverseN, one, p), one, p);
    const bool square = x == y;
    ForPieces(plan.pool, s.rows, PiecesFor(s.points), [&](std::size_t b, std::size_t e) {
        for (std::size_t r = b; r < e; ++r) {
            u64* row = y + r * s.columns;
            const u64* other = x + r * s.columns;
            if (s.fourStep)
                ForwardInCache<I, 1>(row, s.columns, roots.forward.get());
            for (std::size_t j = 0; j < s.columns; ++j)
                row[j] = MontLazy<I>(MontLazy<I>(square ? row[j] : other[j], row[j]), scale);
            InverseInCache<I, 1>(row, s.columns, roots.inverse.get());
        }
    });
}

// Pass A undone: y's columns twiddled back and transformed back in place, so
// that y[i] is the product's coefficient i modulo p (in [0, 2p)).
template <int I>
void InverseColumns(u64* y, const Plan& plan, const LevelRoots& roots, const Twiddles& tw)
{
    const Shape& s = plan.shape;
    if (!s.fourStep)
        return;
    const int rowsLog2 = s.log2 - s.rowLog2;
    const std::size_t mask = s.points - 1;
    ForPieces(plan.pool, s.columns / Lanes, PiecesFor(s.points), [&](std::size_t b, std::size_t e) {
        const LineWords block(s.rows * Lanes);
        for (std::size_t c = b; c < e; ++c) {
            const std::size_t c0 = c * Lanes;
            for (std::size_t r = 0; r < s.rows; ++r) {
                const std::size_t k1 = BitReversed(r, rowsLog2);
                const u64* in = y + r * s.columns + c0;
                for (std::size_t v = 0; v < Lanes; ++v)
                    block.get()[r * Lanes + v]
                        = MontLazy<I>(in[v], Twiddle<I>(tw, (s.points - k1 * (c0 + v)) & mask));
            }
            InverseInCache<I, Lanes>(block.get(), s.rows, roots.inverse.get());
            for (std::size_t r = 0; r < s.rows; ++r)
                std::copy_n(block.get() + r * Lanes, Lanes, y + r * s.columns + c0);
        }
    });
}

// The product modulo prime I into `residues` (plan.shape.points words, each
// below 2p);
// `scratch` (as many) is the second operand's transform when a != b.
template <int I>
void ProductModulo(u64* residues, u64* scratch, Limbs a, Limbs b, bool square, const Plan& plan)
{
    LevelRoots roots;
    MakeLevelRoots<I>(roots, plan.shape.rowLog2); // rows are at least as long as columns
    Twiddles tw;
    if (plan.shape.fourStep)
        MakeTwiddles<I>(tw, plan.shape);
    if (square) {
        LoadForward<I>(residues, a, plan, roots, tw);
        MultiplyPoints<I>(residues, residues, plan, roots);
    } else {
        LoadForward<I>(scratch, a, plan, roots, tw);
        ForwardRows<I>(scratch, plan, roots);
        LoadForward<I>(residues, b, plan, roots, tw);
        MultiplyPoints<I>(scratch, residues, plan, roots);
    }
    InverseColumns<I>(residues, plan, roots, tw);
}

// ---- 5. The Chinese remainder and the carries --------------------------

// Garner's constants: p1^-1 mod p2, (p1 p2)^-1 mod p3 and p1 mod p3, in
// Montgomery's form, and p1 * p2.
constexpr u64 P1 = Fields[0].p, P2 = Fields[1].p, P3 = Fields[2].p;
constexpr u64 InverseP1ModP2 = MulMod(PowMod(P1 % P2, P2 - 2, P2), Fields[1].montgomeryOne, P2);
constexpr u64 InverseP12ModP3
    = MulMod(PowMod(MulMod(P1 % P3, P2 % P3, P3), P3 - 2, P3), Fields[2].montgomeryOne, P3);
constexpr u64 P1ModP3 = MulMod(P1 % P3, Fields[2].montgomeryOne, P3);
constexpr u128 P12 = static_cast<u128>(P1) * P2;

// A number of three words, least significant first.
struct Triple {
    u64 w[3] = { 0, 0, 0 };
};

// The coefficient whose residues are r1, r2, r3 (each below twice its
// prime): below p1 p2 p3 < 2^186.
inline Triple Coefficient(u64 r1, u64 r2, u64 r3)
{
    r1 = r1 >= P1 ? r1 - P1 : r1;
    r2 = r2 >= P2 ? r2 - P2 : r2;
    r3 = r3 >= P3 ? r3 - P3 : r3;
    // Each prime is above 2^61, so a residue modulo one is below twice
    // another: one subtraction reduces it.
    const u64 r1m2 = r1 >= P2 ? r1 - P2 : r1;
    const u64 v2 = Mont<1>(Sub<1>(r2, r1m2), InverseP1ModP2);
    const u64 r1m3 = r1 >= P3 ? r1 - P3 : r1;
    const u64 v2m3 = v2 >= P3 ? v2 - P3 : v2;
    const u64 low = Add<2>(r1m3, Mont<2>(v2m3, P1ModP3)); // (r1 + p1 v2) mod p3
    const u64 v3 = Mont<2>(Sub<2>(r3, low), InverseP12ModP3);
    // r1 + p1 v2 + p1 p2 v3
    const u128 first = static_cast<u128>(P1) * v2 + r1;
    const u128 lowPart = static_cast<u128>(static_cast<u64>(P12)) * v3;
    const u128 highPart = static_cast<u128>(static_cast<u64>(P12 >> 64)) * v3;
    Triple x;
    const u128 sum0 = static_cast<u128>(static_cast<u64>(first)) + static_cast<u64>(lowPart);
    x.w[0] = static_cast<u64>(sum0);
    const u128 sum1 = (sum0 >> 64) + (first >> 64) + (lowPart >> 64) + static_cast<u64>(highPart);
    x.w[1] = static_cast<u64>(sum1);
    x.w[2] = static_cast<u64>((sum1 >> 64) + (highPart >> 64));
    return x;
}

// Adds the three words `c` into limbs [at, end) of r, with the carry on.
void AddCarry(mp_limb_t* r, std::size_t at, std::size_t end, const Triple& c)
{
    u64 carry = 0;
    std::size_t i = at;
    for (int k = 0; k < 3; ++k, ++i) {
        if (i >= end) {
            assert(c.w[k] == 0 && carry == 0);
            return;
        }
        const u128 s = static_cast<u128>(r[i]) + c.w[k] + carry;
        r[i] = static_cast<u64>(s);
        carry = static_cast<u64>(s >> 64);
    }
    for (; carry != 0 && i < end; ++i)
        carry = ++r[i] == 0 ? 1 : 0;
    assert(carry == 0);
}

// r (size limbs) = the sum of coefficient i times 2^(64 i), from the three
// residues of each. In pieces: each writes its limbs and keeps the carry
// past its end, added once every piece is done.
void Recombine(mp_limb_t* r, std::size_t size, const u64* const (&residues)[3], const Plan& plan)
{
    const std::size_t count = plan.coefficients;
    const std::size_t pieces = std::clamp<std::size_t>(PiecesFor(count), 1, count);
    std::unique_ptr<Triple[]> carries(new Triple[pieces]);
    ForPieces(plan.pool, pieces, pieces, [&](std::size_t first, std::size_t last) {
        for (std::size_t piece = first; piece < last; ++piece) {
            const std::size_t b = piece * count / pieces;
            const std::size_t e = (piece + 1) * count / pieces;
            u64 acc[3] = { 0, 0, 0 }; // what is carried into limb i
            for (std::size_t i = b; i < e; ++i) {
                const Triple x = Coefficient(residues[0][i], residues[1][i], residues[2][i]);
                u128 s = static_cast<u128>(acc[0]) + x.w[0];
                r[i] = static_cast<u64>(s);
                s = (s >> 64) + acc[1] + x.w[1];
                acc[0] = static_cast<u64>(s);
                s = (s >> 64) + acc[2] + x.w[2];
                acc[1] = static_cast<u64>(s);
                acc[2] = static_cast<u64>(s >> 64);
            }
            carries[piece] = Triple { { acc[0], acc[1], acc[2] } };
        }
    });
    for (std::size_t i = count; i < size; ++i)
        r[i] = 0;
    for (std::size_t piece = 0; piece < pieces; ++piece)
        AddCarry(r, (piece + 1) * count / pieces, size, carries[piece]);
}

template <int I>
void Residues(LineWords& out, u64* scratch, Limbs a, Limbs b, bool square, const Plan& plan)
{
    out = LineWords(plan.shape.points);
    ProductModulo<I>(out.get(), scratch, a, b, square, plan);
}

} // namespace

void NttMultiply(mpz_ptr result, mpz_srcptr a, mpz_srcptr b, TaskPool* pool)
{
    const std::size_t na = mpz_size(a);
    const std::size_t nb = mpz_size(b);
    if (na == 0 || nb == 0) {
        mpz_set_ui(result, 0);
        return;
    }
    if (!NttHolds(na, nb)) {
        // Longer than the primes' transforms: GMP's product, exact as well.
        mpz_mul(result, a, b);
        return;
    }
    const bool negative = (mpz_sgn(a) < 0) != (mpz_sgn(b) < 0);
    const bool square = a == b;
    const Limbs la { mpz_limbs_read(a), na };
    const Limbs lb { mpz_limbs_read(b), nb };
    Plan plan;
    plan.coefficients = na + nb - 1;
    plan.shape = ShapeFor(plan.coefficients);
    plan.pool = pool;
    LineWords residues[3];
    {
        LineWords scratch;
        if (!square)
            scratch = LineWords(plan.shape.points);
        Residues<0>(residues[0], scratch.get(), la, lb, square, plan);
        Residues<1>(residues[1], scratch.get(), la, lb, square, plan);
        Residues<2>(residues[2], scratch.get(), la, lb, square, plan);
    }
    // a and b are read no more: result may be either.
    const std::size_t size = na + nb;
    mp_limb_t* r = mpz_limbs_write(result, static_cast<mp_size_t>(size));
    const u64* const all[3] = { residues[0].get(), residues[1].get(), residues[2].get() };
    Recombine(r, size, all, plan);
    const std::size_t top = r[size - 1] == 0 ? size - 1 : size;
    mpz_limbs_finish(result, negative ? -static_cast<mp_size_t>(top) : static_cast<mp_size_t>(top));
}
