// Exported entry points of the module live here.
