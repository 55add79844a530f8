#pragma once
// The GPU plumbing that every part of the renderer drawing or uploading shares. Stands on
// common/ and lib/rhi. Which file holds what:
//   render_worker.h/.cpp       RenderWorker, RenderWorkerExecution, makeRenderWorker
//   buffer_uploader.h/.cpp     BufferUploader, UploadTarget, BufferUpload
