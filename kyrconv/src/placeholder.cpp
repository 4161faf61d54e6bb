// Replaced by the converter's passes.
