:down
CALL:down
