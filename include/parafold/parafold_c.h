#ifndef PARAFOLD_PARAFOLD_C_H
#define PARAFOLD_PARAFOLD_C_H

/* Parafold as a C library: restores text whose sentences were broken into short lines, with the
 * rules of parafold-cli. Link with -lparafold (pkg-config parafold).
 *
 *   parafold_restorer *r = parafold_new(PARAFOLD_PARAGRAPHS, PARAFOLD_LF, NULL, 1);
 *   size_t size;
 *   const char *text = parafold_restore(r, input, input_size, &size);
 *   if (text == NULL) fprintf(stderr, "%s\n", parafold_last_error(r));
 *   parafold_free(r);
 *
 * One restorer converts any number of documents: it keeps its buffers and any spelling
 * dictionary it loaded, and a document gives the same bytes from a used restorer as from a new
 * one. A restorer is used by one thread at a time: give each thread its own. No function lets an
 * exception out; failures are returned. */

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define PARAFOLD_C_API
#else
#define PARAFOLD_C_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Modes. */
#define PARAFOLD_JOIN 0       /* join lines that start with a-z onto the line before */
#define PARAFOLD_SPACE 1      /* the same, with one space at each join (parafold-cli -s) */
#define PARAFOLD_PARAGRAPHS 2 /* restore paragraphs (parafold-cli -p) */

/* Line ends written. */
#define PARAFOLD_CRLF 0 /* CR LF, as parafold-cli writes them */
#define PARAFOLD_LF 1

typedef struct parafold_restorer parafold_restorer;

/* A restorer in `mode` writing `line_ends`; `language` ("en", "de_DE") chooses the spelling
 * dictionary of PARAFOLD_PARAGRAPHS, NULL or "" to guess it from the text; `threads` is 1 to
 * keep all work on the calling thread, 2 to let a large document take a second one. NULL on
 * bad options or when memory runs out: parafold_last_error(NULL) then says why. */
PARAFOLD_C_API parafold_restorer* parafold_new(int mode, int line_ends, const char* language,
                                               unsigned threads);

/* Restores the `size` bytes at `text` (UTF-8, 8-bit, or UTF-16 with or without a byte order
 * mark; written back in the same encoding). Returns the result, `*out_size` bytes held by the
 * restorer until its next call or parafold_free, or NULL on failure (parafold_last_error). */
PARAFOLD_C_API const char* parafold_restore(parafold_restorer* restorer, const char* text,
                                            size_t size, size_t* out_size);

/* Reads up to `size` bytes into `buffer`; returns how many (0 at the end) or -1 on failure. */
typedef ptrdiff_t (*parafold_read_fn)(void* context, char* buffer, size_t size);
/* Writes all `size` bytes; returns 0, or -1 on failure. */
typedef int (*parafold_write_fn)(void* context, const char* bytes, size_t size);

/* Restores what `read` gives to `write`, in memory bounded whatever the length of the text.
 * Returns 0, or -1 on failure (a callback's included; parafold_last_error says which). */
PARAFOLD_C_API int parafold_restore_stream(parafold_restorer* restorer, parafold_read_fn read,
                                           void* read_context, parafold_write_fn write,
                                           void* write_context);

/* Statistics of the last document. */
#define PARAFOLD_STAT_JOINS 0
#define PARAFOLD_STAT_HYPHENS_DROPPED 1
#define PARAFOLD_STAT_HYPHENS_KEPT 2
#define PARAFOLD_STAT_DICTIONARY_LOADED 3 /* 1 when this document loaded a dictionary */
PARAFOLD_C_API uint64_t parafold_stat(const parafold_restorer* restorer, int which);
/* The dictionary language of the last document (PARAFOLD_PARAGRAPHS), "" when none. */
PARAFOLD_C_API const char* parafold_language(const parafold_restorer* restorer);

/* Why the last call on `restorer` failed, or, with NULL, why this thread's last parafold_new
 * failed; "" when nothing failed. Valid until the next call. */
PARAFOLD_C_API const char* parafold_last_error(const parafold_restorer* restorer);

/* Frees the restorer and what it holds; NULL is allowed. */
PARAFOLD_C_API void parafold_free(parafold_restorer* restorer);

/* The library's version, "1.0.0". */
PARAFOLD_C_API const char* parafold_version(void);

#ifdef __cplusplus
}
#endif

#endif
