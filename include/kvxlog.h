/* kvxlog: the event-logger library's public interface.
 * Messages by number (from the message catalog) or by literal format, expanded
 * with the library's directive language, written to standard output and
 * reported to the system event log. Every function here is exported with C
 * linkage; variable arguments are the platform's own (32-bit words on Windows,
 * 64-bit values as two words, low word first).
 * Threads: every function may be called from any thread at any time; each call
 * is atomic with respect to every other (one re-entrant process-wide lock, so
 * a hook may call back in), and a child process after fork() can log.
 * Null pointers: a null text or format (and a null %s argument) is an empty
 * text; a null buffer is nowhere to write: msgb and msgp format the message
 * and drop it (msgp then returns null), ChkMsg and evtlastmsg do nothing.
 * Long values: a source name over 127 characters, or a directory or path over
 * 255, is refused with a diagnostic and the setting keeps its value (a cut
 * value would name something else); evtsetlastmsg keeps the first 511. */
#ifndef KVXLOG_H
#define KVXLOG_H

#if defined(_WIN32)
#  define KVX_CALL __cdecl
#  if defined(KVX_BUILDING)
#    define KVX_API
#  else
#    define KVX_API __declspec(dllimport)
#  endif
#else
#  define KVX_CALL
#  define KVX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Literal formats. */
KVX_API int KVX_CALL msgd(const char *format, ...);              /* format and output: 0 routed, 1 dropped */
KVX_API unsigned KVX_CALL msgb(char *out, const char *format, ...); /* format into out (>= 512 bytes): flags */
KVX_API int KVX_CALL msgt(const char *format, ...);              /* format and route without recording */

/* Catalog messages. */
KVX_API int KVX_CALL msgn(int number, ...);                      /* output message number */
KVX_API char *KVX_CALL msgp(int unused, int number, char *out, ...); /* format into out; returns its NUL */
/* The same with a base text: where the catalog cannot give the message (missing,
 * not a catalog, or without the number), base is formatted with the same
 * arguments in its place, with its own severity and routing. */
KVX_API int KVX_CALL msgnb(int number, const char *base, ...);
KVX_API char *KVX_CALL msgpb(int number, const char *base, char *out, ...);
KVX_API void KVX_CALL msgClose(void);                            /* close the catalog, drop its cache */
KVX_API void KVX_CALL ChkMsg(char *text);                        /* cut a trailing " (nnnn)" */

/* The asynchronous mode (KVX_ASYNC): console lines queued for a writer of
 * their own. msgAsync takes "off", "thread" or "process" (best before the
 * first message): 0, or -1 for a mode that is unknown or not offered here.
 * msgFlush returns once every line queued before it is written. */
KVX_API int KVX_CALL msgAsync(const char *mode);
KVX_API void KVX_CALL msgFlush(void);

/* Event-log settings. */
KVX_API void KVX_CALL evtsetsrc(const char *source);
KVX_API char *KVX_CALL evtgetsrc(void);
KVX_API int KVX_CALL evtlevel(const char *name);                 /* "none" "brief" "normal" "full": 0 if known */
KVX_API void KVX_CALL evtsetdlc(const char *directory);
KVX_API void KVX_CALL evtsetkvxmsg(const char *path);
KVX_API void KVX_CALL evtsetlastmsg(const char *text);
KVX_API void KVX_CALL evtlastmsg(char *destination);             /* destination holds 512 bytes */

/* The thread's context: fields on every event of the calling thread until
 * removed (a null value removes one), copied at the call, not kept in a child
 * after fork(). At most 8 a thread; a name is a letter, then letters, digits
 * and underscores (at most 60); a value at most 255 bytes. 0 set, 1 refused
 * (with a line on the console; the context is unchanged). */
KVX_API int KVX_CALL evtsetfield(const char *name, const char *value);
KVX_API void KVX_CALL evtclearfields(void);

#ifdef __cplusplus
}
#endif
#endif
