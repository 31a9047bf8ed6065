SET:aÿ:1
