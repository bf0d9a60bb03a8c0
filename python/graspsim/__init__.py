"""graspsim: the grasp planner of a three-fingered robot hand, from Python.

replay(keys)  start-up state, then keystrokes as the window takes them
Result        the model after a grasp: the batch document's fields as NumPy arrays
Quality       force closure (True, False or None when undecided) and the epsilon measure
"""

from ._graspsim import Quality, Result, __version__, replay

__all__ = ["Quality", "Result", "replay", "__version__"]
