// Storage pools and the system allocation wrappers. Pieces are permanent until
// the pool is released; blocks carry a 16-byte header and are freed one by one.
// Every entry point takes the caller's source name and line, for the checker.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kvx {

struct PoolSegment;
struct PoolFreeLink;

struct Pool {
  PoolSegment *current;          // segment that served the last segment search
  PoolSegment *segments[10];     // segment lists by the size class of their gap
  PoolFreeLink *freeBlocks[10];  // free-block lists by size class (0 and 1 stay empty)
  uint16_t segmentMask;          // bit c: segments[c] is not empty
  uint16_t freeMask;             // bit c: freeBlocks[c] is not empty
};

struct PoolLargePiece;
struct PoolLargeLinks;

// The pools' process state in one record: the global pool itself and what is
// kept beside it. Only src/mem writes it.
struct PoolState {
  Pool global = {};                       // prepared at start-up, never released; handed out by address
  PoolLargePiece *largePieces = nullptr;  // the global pool's large pieces
  PoolLargeLinks *largeBlocks = nullptr;  // large blocks, newest first
  bool reportExhaustion = true;           // an exhausted pool is told
};
inline constexpr PoolState kPoolStateAtLoad{};
extern constinit PoolState g_poolState;
inline Pool *const kGlobalPool = &g_poolState.global;

void poolInit(Pool *pool);
void *poolAlloc(Pool *pool, uint32_t size, const char *file, int line);
void *poolAllocQuiet(Pool *pool, uint32_t size, const char *file, int line);
void *poolAllocZeroQuiet(Pool *pool, uint32_t size, const char *file, int line);
void *poolGetBlock(Pool *pool, uint32_t size, const char *file, int line);
void *poolGetBlockQuiet(Pool *pool, uint32_t size, const char *file, int line);
void *poolGetBlockZero(Pool *pool, uint32_t size, const char *file, int line);
void poolFreeBlock(Pool *pool, void *p, const char *file, int line);
void poolRelease(Pool *pool, const char *file, int line);

void *sysAlloc(size_t size, const char *file, int line);
void sysFree(void *p, const char *file, int line);

void poolResetForTests();  // tests only: the global pool released, the exhaustion report on

// Source names the modules pass with their allocations.
inline constexpr const char kSrcDblgnt[] = "c/dblgnt";
inline constexpr const char kSrcDrmsg[] = "c/drmsg";
inline constexpr const char kSrcDrppath[] = "c/drppath";
inline constexpr const char kSrcCcread[] = "c/ccread";
inline constexpr const char kSrcCcxlate[] = "c/ccxlate";
inline constexpr const char kSrcCcunicod[] = "c/ccunicod";
inline constexpr const char kSrcSt[] = "stlib/st";
inline constexpr const char kSrcUtdll[] = "ut/utdll";
inline constexpr const char kSrcUtsysglb[] = "ut/utsysglb";
inline constexpr const char kSrcUtfosdir[] = "ut/utfosdir";
inline constexpr const char kSrcUtopenv[] = "ut/utopenv";
inline constexpr const char kSrcUtmemchk[] = "ut/utmemchk";
inline constexpr const char kSrcEvtRemote[] = "evt/remote";

}  // namespace kvx
