:spin
ADD:n:1
GO:spin
