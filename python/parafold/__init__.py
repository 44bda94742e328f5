"""Parafold: joins the lines of text that were cut short, as text extracted from PDF is.

    >>> import parafold
    >>> parafold.restore("Text copied out of a PDF often looks\\nlike this.\\n")
    'Text copied out of a PDF often looks like this.\\n'

restore() converts one document; a Restorer converts many, keeping what it loaded (a spelling
dictionary) from one to the next, and converts files and streams too. Both release the GIL while
they work. Bad options raise ValueError; a file that cannot be converted raises OSError with its
name and the reason.
"""

import threading

from ._parafold import Restorer, Stats, __version__

__all__ = ["restore", "Restorer", "Stats", "RefusedError", "__version__"]


class RefusedError(OSError):
    """A file that Parafold refused to convert for a reason of its own, not a system error (a
    source that changed while it was read): errno is None, strerror says why, filename names it."""

    def __str__(self):
        return f"{self.filename!r}: {self.strerror}"


def _restorer(mode, line_ends, language, threads):
    """A Restorer from its pickled options."""
    return Restorer(mode=mode, line_ends=line_ends, language=language, threads=threads)


# restore() keeps a Restorer for each set of options in each thread, so that a spelling
# dictionary is loaded once, not for each document. A few sets at most are kept.
_restorers = threading.local()
_KEPT_PER_THREAD = 8


def restore(text, *, mode="paragraphs", line_ends="lf", language=None):
    """Restores one document: str gives str, bytes give bytes.

    mode: "paragraphs" (parafold-cli -p), "space" (-s) or "join" (the window's rule);
    line_ends: "lf" or "crlf"; language: the spelling dictionary ("en", "de_DE"), None to guess.
    """
    kept = getattr(_restorers, "by_options", None)
    if kept is None:
        kept = _restorers.by_options = {}
    key = (mode, line_ends, language)
    restorer = kept.get(key)
    if restorer is None:
        restorer = Restorer(mode=mode, line_ends=line_ends, language=language)
        if len(kept) >= _KEPT_PER_THREAD:
            kept.clear()
        kept[key] = restorer
    return restorer(text)
